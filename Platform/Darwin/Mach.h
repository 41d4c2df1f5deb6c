#pragma once
// The Mach host calls the samplers make: virtual-memory statistics, the
// page size, per-processor tick counters, the default processor set's load,
// the monotonic clock and error texts. Answered from /proc and /sys under
// the platform root on every call; safe to call from any thread.
//
// Ports are plain numbers here: there is one host and one processor set, and
// "deallocating" them or the returned arrays keeps the platform's contract
// (every allocation is released with vm_deallocate).

#include <cstdint>

using kern_return_t = int;
using natural_t = std::uint32_t;
using integer_t = std::int32_t;
using mach_port_t = natural_t;
using host_t = mach_port_t;
using host_name_port_t = mach_port_t;
using processor_set_t = mach_port_t;
using processor_set_name_t = mach_port_t;
using vm_map_t = mach_port_t;
using vm_size_t = std::uintptr_t;
using vm_address_t = std::uintptr_t;
using mach_msg_type_number_t = natural_t;
using host_flavor_t = integer_t;
using processor_flavor_t = int;
using processor_set_flavor_t = int;
using integer_t_array = integer_t*;
using host_info64_t = integer_t*;
using processor_info_array_t = integer_t*;
using processor_set_info_t = integer_t*;

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ADDRESS = 1;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr kern_return_t KERN_RESOURCE_SHORTAGE = 6;
inline constexpr kern_return_t KERN_NOT_SUPPORTED = 46;

// Page counts of the whole machine. How Linux memory maps onto them:
//   free_count            MemFree
//   active_count          Active (anonymous and file-backed)
//   inactive_count        Inactive (anonymous and file-backed)
//   speculative_count     0 (Linux keeps no such list)
//   purgeable_count       0 (memory handed back with MADV_FREE is not counted by the kernel)
//   external_page_count   Active(file) + Inactive(file): the file cache
//   internal_page_count   Active(anon) + Inactive(anon)
//   compressor_page_count Zswap plus the memory zram devices use (mm_stat)
//   wire_count            the rest of MemTotal - MemAvailable: memory the
//                         kernel cannot hand back (its slabs, stacks, page
//                         tables, locked and unevictable pages, reserves)
// so that "app" (active + inactive - file cache), wired and compressed add
// up to MemTotal - MemAvailable, the used memory users know from Linux tools.
//   swapins, swapouts     pswpin, pswpout of /proc/vmstat
//   faults, pageins       pgfault, pgmajfault
//   compressions, decompressions   zswpout, zswpin (0 on kernels without them)
//   total_uncompressed_pages_in_compressor   Zswapped
// The other event counters stay 0: Linux does not count those events.
struct vm_statistics64 {
    natural_t free_count;
    natural_t active_count;
    natural_t inactive_count;
    natural_t wire_count;
    std::uint64_t zero_fill_count;
    std::uint64_t reactivations;
    std::uint64_t pageins;
    std::uint64_t pageouts;
    std::uint64_t faults;
    std::uint64_t cow_faults;
    std::uint64_t lookups;
    std::uint64_t hits;
    std::uint64_t purges;
    natural_t purgeable_count;
    natural_t speculative_count;
    std::uint64_t decompressions;
    std::uint64_t compressions;
    std::uint64_t swapins;
    std::uint64_t swapouts;
    natural_t compressor_page_count;
    natural_t throttled_count;
    natural_t external_page_count;
    natural_t internal_page_count;
    std::uint64_t total_uncompressed_pages_in_compressor;
};
using vm_statistics64_data_t = vm_statistics64;

inline constexpr host_flavor_t HOST_VM_INFO64 = 4;
inline constexpr mach_msg_type_number_t HOST_VM_INFO64_COUNT =
    static_cast<mach_msg_type_number_t>(sizeof(vm_statistics64) / sizeof(integer_t));

// Per-processor tick counters, in the kernel's order.
inline constexpr int CPU_STATE_USER = 0;
inline constexpr int CPU_STATE_SYSTEM = 1;
inline constexpr int CPU_STATE_IDLE = 2;
inline constexpr int CPU_STATE_NICE = 3;
inline constexpr int CPU_STATE_MAX = 4;
inline constexpr processor_flavor_t PROCESSOR_CPU_LOAD_INFO = 2;
struct processor_cpu_load_info {
    natural_t cpu_ticks[CPU_STATE_MAX];
};

inline constexpr processor_set_flavor_t PROCESSOR_SET_LOAD_INFO = 4;
struct processor_set_load_info {
    integer_t task_count;
    integer_t thread_count;
    integer_t load_average;
    integer_t mach_factor;
};
inline constexpr mach_msg_type_number_t PROCESSOR_SET_LOAD_INFO_COUNT = 4;

struct mach_timebase_info_data_t {
    std::uint32_t numer;
    std::uint32_t denom;
};
using mach_timebase_info_t = mach_timebase_info_data_t*;

extern const mach_port_t mach_task_self_;
mach_port_t mach_task_self();
host_t mach_host_self();
kern_return_t mach_port_deallocate(mach_port_t task, mach_port_t name);

// The machine's memory counts; KERN_FAILURE when /proc/meminfo cannot be
// read or lacks MemTotal or MemAvailable, KERN_INVALID_ARGUMENT for another
// flavour or a count smaller than HOST_VM_INFO64_COUNT.
kern_return_t host_statistics64(host_t host, host_flavor_t flavor, host_info64_t info, mach_msg_type_number_t* count);
kern_return_t host_page_size(host_t host, vm_size_t* size);

// Tick counters of every online processor (user, system, idle, nice), from
// /proc/stat: user includes guest time, system includes interrupt and
// stolen time, idle includes time waiting for input and output. Each count
// is the kernel's counter modulo 2^32. The array is the caller's to release
// with vm_deallocate.
kern_return_t host_processor_info(host_t host, processor_flavor_t flavor, natural_t* processorCount,
                                  processor_info_array_t* info, mach_msg_type_number_t* infoCount);
kern_return_t vm_deallocate(vm_map_t task, vm_address_t address, vm_size_t size);

kern_return_t processor_set_default(host_t host, processor_set_name_t* set);
// Tasks are the processes of /proc; threads the scheduling entities
// /proc/loadavg counts; load_average is the one-minute load scaled by
// LOAD_SCALE (1000); mach_factor is the idle share of the processors
// scaled the same way.
kern_return_t processor_set_statistics(processor_set_name_t set, processor_set_flavor_t flavor,
                                       processor_set_info_t info, mach_msg_type_number_t* count);

// Nanoseconds on the process clock's monotonic scale (the test clock when
// one is installed); the timebase is 1/1.
std::uint64_t mach_absolute_time();
kern_return_t mach_timebase_info(mach_timebase_info_t info);

// The platform's message for a result code (Mach and I/O Kit codes); the
// text "unknown error" for codes it does not know.
const char* mach_error_string(kern_return_t code);
