/*
 * Answers the Mach host calls from Linux's /proc files and sysconf. Each call first checks its
 * port, flavour and pointers where it uses them, then reads a kernel file into a buffer owned by
 * the calling thread, parses it and writes the results only once everything has succeeded. The
 * port numbers are constants compared for equality, with no resource behind them. The array from
 * host_processor_info is the one thing a caller has to give back, through vm_deallocate.
 */
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Darwin/KernelFile.h"
#include "Darwin/KernelFiles.h"
#include "Darwin/Mach.h"
#include "Darwin/MemoryCounts.h"
#include "Dispatch/Clock.h"
#include "Foundation/PlatformSettings.h"

namespace {

using namespace kernel_text;

constexpr host_t kHostPort = 1;
constexpr processor_set_name_t kDefaultSet = 2;
constexpr integer_t kLoadScale = 1000;

// One buffer for each thread, so calls on different threads need no lock. A second read through it
// on the same thread invalidates the text of the first, so a function must finish with one text
// before reading another.
KernelFileBuffer& threadBuffer() {
    thread_local KernelFileBuffer buffer;
    return buffer;
}

std::uint64_t pageSize() { return static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)); }

natural_t pages(std::uint64_t bytes) {
    std::uint64_t count = bytes / pageSize();
    // Page counts are 32 bits wide; a larger count is held at the maximum instead of wrapping to a
    // small number.
    return count > std::numeric_limits<natural_t>::max() ? std::numeric_limits<natural_t>::max()
                                                         : static_cast<natural_t>(count);
}

// A fraction scaled to LOAD_SCALE, clamped so that the conversion is defined.
integer_t scaled(double value) {
    // Written as a negated comparison so that NaN gives 0 along with zero and negative values.
    if (!(value > 0)) return 0;
    double result = value * kLoadScale;
    if (result >= static_cast<double>(std::numeric_limits<integer_t>::max()))
        return std::numeric_limits<integer_t>::max();
    return static_cast<integer_t>(result);
}

// One "cpuN" line of /proc/stat as the platform's four counters.
bool processorTicks(std::string_view line, natural_t ticks[CPU_STATE_MAX]) {
    Fields fields(line);
    std::string_view name;
    // The summary line "cpu" has only three characters and is left out here; counting it would add
    // a processor that does not exist.
    if (!fields.next(name) || name.size() < 4 || !name.starts_with("cpu")) return false;
    if (!unsignedNumber(name.substr(3))) return false;
    // user nice system idle iowait irq softirq steal (guest and guest_nice
    // are already inside user and nice)
    std::uint64_t v[8] = {};
    // The first four counters are required. Later ones may be absent and then stay 0, but one that
    // is present and not a number rejects the line.
    for (int i = 0; i < 8; ++i) {
        std::string_view field;
        if (!fields.next(field)) {
            if (i < 4) return false;
            break;
        }
        auto number = unsignedNumber(field);
        if (!number) return false;
        v[i] = *number;
    }
    // The platform's counters are 32 bits wide and wrap; readers difference
    // them modulo 2^32, so the truncation keeps every difference right.
    ticks[CPU_STATE_USER] = static_cast<natural_t>(v[0]);
    ticks[CPU_STATE_NICE] = static_cast<natural_t>(v[1]);
    // With "cpu0 10 2 5 100 3 1 1 0" the values are user 10, nice 2, system 5+1+1+0 = 7 and idle
    // 100+3 = 103.
    ticks[CPU_STATE_SYSTEM] = static_cast<natural_t>(v[2] + v[5] + v[6] + v[7]);
    ticks[CPU_STATE_IDLE] = static_cast<natural_t>(v[3] + v[4]);
    return true;
}

std::size_t processCount() {
    // A buffer of its own: the caller still reads the load text.
    thread_local std::vector<char> listing;
    std::size_t count = 0;
    kernel_files::processes().forEachEntry(listing, [&count](std::string_view name) {
        // Process folders have purely numeric names that do not begin with 0: "1234" counts,
        // "self" and "1a" do not.
        if (name.empty() || name.front() < '1' || name.front() > '9') return;
        for (char c : name)
            if (c < '0' || c > '9') return;
        ++count;
    });
    return count;
}

}  // namespace

const mach_port_t mach_task_self_ = 3;
mach_port_t mach_task_self() { return mach_task_self_; }
host_t mach_host_self() { return kHostPort; }
// Ports are plain constants here, so there is nothing to release and every call succeeds.
kern_return_t mach_port_deallocate(mach_port_t, mach_port_t) { return KERN_SUCCESS; }

kern_return_t host_statistics64(host_t host, host_flavor_t flavor, host_info64_t info, mach_msg_type_number_t* count) {
    if (host != kHostPort || flavor != HOST_VM_INFO64 || !info || !count || *count < HOST_VM_INFO64_COUNT)
        return KERN_INVALID_ARGUMENT;
    // The second argument asks for the paging counters and the zram total as well, both of which
    // are used below.
    auto memory = darwin_detail::readLinuxMemory(threadBuffer(), true);
    if (!memory) return KERN_FAILURE;
    // Zeroed first, so that the counters not assigned below read as 0.
    vm_statistics64 s{};
    s.free_count = pages(memory->free);
    s.active_count = pages(memory->active);
    s.inactive_count = pages(memory->inactive);
    s.external_page_count = pages(memory->activeFile + memory->inactiveFile);
    s.internal_page_count = pages(memory->activeAnon + memory->inactiveAnon);
    s.compressor_page_count = pages(memory->zswap + memory->zram);
    // Wired is what is left of the used memory once applications and the
    // compressor are counted, so that the three add up to it.
    std::uint64_t used = memory->total > memory->available ? memory->total - memory->available : 0;
    std::uint64_t app = (memory->active + memory->inactive) > (memory->activeFile + memory->inactiveFile)
                            ? memory->active + memory->inactive - memory->activeFile - memory->inactiveFile
                            : 0;
    std::uint64_t usedPages = used / pageSize();
    std::uint64_t appPages = app / pageSize();
    // Worked in whole pages, in which the result is reported. With 400 pages used, 200 in
    // applications and 50 in the compressor, 150 are wired. When the other two already exceed the
    // used pages, wired is 0.
    std::uint64_t rest =
        usedPages > appPages + s.compressor_page_count ? usedPages - appPages - s.compressor_page_count : 0;
    s.wire_count = rest > std::numeric_limits<natural_t>::max() ? std::numeric_limits<natural_t>::max()
                                                                : static_cast<natural_t>(rest);
    s.swapins = memory->swapins;
    s.swapouts = memory->swapouts;
    s.faults = memory->faults;
    s.pageins = memory->majorFaults;
    s.compressions = memory->zswapOuts;
    s.decompressions = memory->zswapIns;
    s.total_uncompressed_pages_in_compressor = memory->zswapped / pageSize();
    // The caller's array is typed as integers, so the structure is copied in bytewise rather than
    // written through a cast pointer. The count check above ensures that it fits.
    std::memcpy(info, &s, sizeof s);
    *count = HOST_VM_INFO64_COUNT;
    return KERN_SUCCESS;
}

kern_return_t host_page_size(host_t host, vm_size_t* size) {
    if (host != kHostPort || !size) return KERN_INVALID_ARGUMENT;
    *size = static_cast<vm_size_t>(pageSize());
    return KERN_SUCCESS;
}

// Goes over the same text twice, first counting the processor lines and then filling the array.
// The outputs are set only at the end, so a failing call leaves them untouched and there is
// nothing for the caller to free.
kern_return_t host_processor_info(host_t host, processor_flavor_t flavor, natural_t* processorCount,
                                  processor_info_array_t* info, mach_msg_type_number_t* infoCount) {
    if (host != kHostPort || flavor != PROCESSOR_CPU_LOAD_INFO || !processorCount || !info || !infoCount)
        return KERN_INVALID_ARGUMENT;
    auto text = threadBuffer().read(kernel_files::stat());
    if (!text) return KERN_FAILURE;
    // Count first so the array is allocated once, at its final size.
    std::size_t count = 0;
    natural_t ticks[CPU_STATE_MAX];
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line))
        if (processorTicks(line, ticks)) ++count;
    if (count == 0) return KERN_FAILURE;
    // Must come from the malloc family, because vm_deallocate releases it with free.
    auto* array = static_cast<integer_t*>(std::calloc(count * CPU_STATE_MAX, sizeof(integer_t)));
    if (!array) return KERN_RESOURCE_SHORTAGE;
    std::size_t index = 0;
    Lines again(*text);
    // The index counts accepted lines and is not the number in the name: with only cpu0 and cpu2
    // listed, cpu2 fills the second slot.
    while (again.next(line) && index < count) {
        if (!processorTicks(line, ticks)) continue;
        // The unsigned ticks are stored bit for bit in a signed array, so a counter of 2^31 or
        // more looks negative until it is read as natural_t again.
        std::memcpy(array + index * CPU_STATE_MAX, ticks, sizeof ticks);
        ++index;
    }
    *processorCount = static_cast<natural_t>(count);
    *info = array;
    *infoCount = static_cast<mach_msg_type_number_t>(count * CPU_STATE_MAX);
    return KERN_SUCCESS;
}

// Expects the address host_processor_info returned. The size is ignored, since free knows the
// block, and address 0 does nothing.
kern_return_t vm_deallocate(vm_map_t, vm_address_t address, vm_size_t) {
    std::free(reinterpret_cast<void*>(address));
    return KERN_SUCCESS;
}

kern_return_t processor_set_default(host_t host, processor_set_name_t* set) {
    if (host != kHostPort || !set) return KERN_INVALID_ARGUMENT;
    *set = kDefaultSet;
    return KERN_SUCCESS;
}

kern_return_t processor_set_statistics(processor_set_name_t set, processor_set_flavor_t flavor,
                                       processor_set_info_t info, mach_msg_type_number_t* count) {
    if (set != kDefaultSet || flavor != PROCESSOR_SET_LOAD_INFO || !info || !count ||
        *count < PROCESSOR_SET_LOAD_INFO_COUNT)
        return KERN_INVALID_ARGUMENT;
    // "0.52 0.58 0.59 2/345 6789": the fourth field counts runnable/all
    // scheduling entities, which is the platform's thread count.
    auto text = threadBuffer().read(kernel_files::loadAverage());
    if (!text) return KERN_FAILURE;
    Fields fields(*text);
    std::string_view oneMinute, entities;
    // The whole text can be treated as one line: its line end clings only to the last field, which
    // is not read.
    if (!fields.next(oneMinute) || !fields.skip(2) || !fields.next(entities)) return KERN_FAILURE;
    auto load = decimalNumber(oneMinute);
    auto slash = entities.find('/');
    // From "2/345" this takes 345, all entities, and not the 2 that are runnable.
    auto threads = slash == std::string_view::npos ? std::nullopt : unsignedNumber(entities.substr(slash + 1));
    if (!load || !threads) return KERN_FAILURE;
    processor_set_load_info result{};
    result.task_count = static_cast<integer_t>(std::min<std::size_t>(processCount(), INT32_MAX));
    result.thread_count = static_cast<integer_t>(std::min<std::uint64_t>(*threads, INT32_MAX));
    result.load_average = scaled(*load);
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // The share of processors the load leaves free: a load of 1.0 on 4 processors gives 0.75,
    // reported as 750. A load above the processor count makes this negative, which scaled turns
    // into 0. An unknown processor count gives 0 too.
    double idle = processors > 0 ? 1.0 - *load / static_cast<double>(processors) : 0;
    result.mach_factor = scaled(idle);
    std::memcpy(info, &result, sizeof result);
    *count = PROCESSOR_SET_LOAD_INFO_COUNT;
    return KERN_SUCCESS;
}

std::uint64_t mach_absolute_time() {
    double seconds = Clock::current().monotonic();
    if (!(seconds > 0)) return 0;
    double nanos = seconds * 1e9;
    // The limit lies just below 2^64, about 1.845e19; converting a larger double to the integer
    // would be undefined.
    if (nanos >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(nanos);
}

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    if (!info) return KERN_INVALID_ARGUMENT;
    // Ticks times numer over denom gives nanoseconds; mach_absolute_time already returns those, so
    // the ratio has to stay 1/1.
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}
