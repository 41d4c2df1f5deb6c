/*
 * Serves a fixed set of system facts through the two sysctl entry points. Each call is matched by
 * name or number, the fact is gathered as an optional value, and the answer helpers turn it into
 * the size, copy and errno protocol. Both entry points share the same fact functions, so memory
 * size and boot time agree between them.
 */
#include "Darwin/Sysctl.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Darwin/KernelFile.h"
#include "Darwin/KernelFiles.h"
#include "Darwin/MachineFacts.h"
#include "Darwin/MemoryCounts.h"

namespace Darwin {

namespace {

// One buffer per thread lets concurrent callers read kernel files without a lock.
KernelFileBuffer& threadBuffer() {
    thread_local KernelFileBuffer buffer;
    return buffer;
}

int fail(int code) {
    errno = code;
    return -1;
}

// Handles the three cases of the protocol: a null oldp stores only the size, a short buffer
// receives a prefix and ENOMEM, and a large enough one receives the value and its exact length. On
// ENOMEM oldlenp is left as the caller set it, so the needed size must be asked for with a null
// oldp.
int answer(const void* value, std::size_t length, void* oldp, std::size_t* oldlenp) {
    if (!oldlenp) return fail(EINVAL);
    if (!oldp) {
        *oldlenp = length;
        return 0;
    }
    if (*oldlenp < length) {
        std::memcpy(oldp, value, *oldlenp);
        return fail(ENOMEM);
    }
    std::memcpy(oldp, value, length);
    *oldlenp = length;
    return 0;
}

template <class T>
int answerValue(const std::optional<T>& value, void* oldp, std::size_t* oldlenp) {
    if (!value) return fail(ENOENT);
    return answer(&*value, sizeof(T), oldp, oldlenp);
}

int answerText(const std::optional<std::string>& text, void* oldp, std::size_t* oldlenp) {
    if (!text) return fail(ENOENT);
    // The extra byte carries the NUL, so a five-character text reports a size of 6.
    return answer(text->c_str(), text->size() + 1, oldp, oldlenp);
}

std::optional<std::uint64_t> memorySize() {
    // False skips the event counters and zram, which this answer does not use.
    auto memory = darwin_detail::readLinuxMemory(threadBuffer(), false);
    if (!memory) return std::nullopt;
    return memory->total;
}

std::optional<xsw_usage> swapUsage() {
    auto memory = darwin_detail::readLinuxMemory(threadBuffer(), false);
    if (!memory) return std::nullopt;
    xsw_usage usage{};
    usage.xsu_total = memory->swapTotal;
    usage.xsu_avail = memory->swapFree;
    // Guards the unsigned subtraction: free above total would otherwise wrap to a huge figure.
    usage.xsu_used = memory->swapTotal > memory->swapFree ? memory->swapTotal - memory->swapFree : 0;
    usage.xsu_pagesize = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));
    usage.xsu_encrypted = 0;
    return usage;
}

std::optional<timeval> bootTime() {
    auto seconds = machine_facts::bootTime();
    if (!seconds) return std::nullopt;
    return timeval{static_cast<long>(*seconds), 0};
}

fixpt_t fixedPoint(double value) {
    // Written as a negation so that NaN gives 0 too, along with zero and negative values.
    if (!(value > 0)) return 0;
    // With FSCALE at 2048, a load of 0.75 becomes 1536. Values too large for 32 bits saturate,
    // since converting them would be undefined.
    double scaled = value * static_cast<double>(FSCALE);
    return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<fixpt_t>(scaled);
}

std::optional<loadavg> loadAverages() {
    using namespace kernel_text;
    auto text = threadBuffer().read(kernel_files::loadAverage());
    if (!text) return std::nullopt;
    Fields fields(*text);
    loadavg result{};
    // The first three fields are the averages and the rest of the line is ignored; one missing or
    // unreadable field fails the whole answer.
    for (auto& slot : result.ldavg) {
        std::string_view field;
        if (!fields.next(field)) return std::nullopt;
        auto value = decimalNumber(field);
        if (!value) return std::nullopt;
        slot = fixedPoint(*value);
    }
    result.fscale = FSCALE;
    return result;
}

int interfaceList(void* oldp, std::size_t* oldlenp) {
    // Outside a sampling scope the size query and the fetch each build a list, so an interface
    // added between them can make the fetch fail with ENOMEM.
    thread_local std::vector<std::uint8_t> list;
    if (!darwin_detail::buildInterfaceList(list)) return fail(ENOENT);
    return answer(list.data(), list.size(), oldp, oldlenp);
}

}  // namespace

int sysctlbyname(const char* name, void* oldp, std::size_t* oldlenp, const void* newp, std::size_t) {
    if (newp) return fail(EPERM);
    // A null name becomes an empty key, which matches nothing below and ends in ENOENT.
    std::string_view key = name ? name : "";
    if (key == "hw.memsize") return answerValue(memorySize(), oldp, oldlenp);
    if (key == "hw.physicalcpu") return answerValue(machine_facts::physicalCores(), oldp, oldlenp);
    if (key == "hw.logicalcpu" || key == "hw.ncpu")
        return answerValue(std::optional<std::int32_t>(machine_facts::logicalProcessors()), oldp, oldlenp);
    if (key == "hw.activecpu")
        return answerValue(std::optional<std::int32_t>(machine_facts::onlineProcessors()), oldp, oldlenp);
    if (key == "hw.model") return answerText(machine_facts::modelIdentifier(), oldp, oldlenp);
    if (key == "machdep.cpu.brand_string") return answerText(machine_facts::processorBrand(), oldp, oldlenp);
    if (key == "vm.swapusage") return answerValue(swapUsage(), oldp, oldlenp);
    if (key == "kern.memorystatus_vm_pressure_level")
        return answerValue(darwin_detail::memoryPressureLevel(threadBuffer()), oldp, oldlenp);
    if (key == "kern.boottime") return answerValue(bootTime(), oldp, oldlenp);
    return fail(ENOENT);
}

// Every comparison checks namelen before indexing further, so name is not read past its stated
// length. Fewer than two numbers is EINVAL, while an unknown combination is ENOENT.
int sysctl(const int* name, unsigned namelen, void* oldp, std::size_t* oldlenp, const void* newp, std::size_t) {
    if (newp) return fail(EPERM);
    if (!name || namelen < 2) return fail(EINVAL);
    if (namelen == 2 && name[0] == CTL_VM && name[1] == VM_LOADAVG) return answerValue(loadAverages(), oldp, oldlenp);
    if (namelen == 2 && name[0] == CTL_HW && name[1] == HW_MEMSIZE) return answerValue(memorySize(), oldp, oldlenp);
    if (namelen == 2 && name[0] == CTL_KERN && name[1] == KERN_BOOTTIME) return answerValue(bootTime(), oldp, oldlenp);
    // Only the unfiltered list is served: the zeros must match exactly, so a request naming one
    // interface in the last slot gets ENOENT.
    if (namelen == 6 && name[0] == CTL_NET && name[1] == PF_ROUTE && name[2] == 0 && name[3] == 0 &&
        name[4] == NET_RT_IFLIST2 && name[5] == 0)
        return interfaceList(oldp, oldlenp);
    return fail(ENOENT);
}

}  // namespace Darwin
