#pragma once
// The Linux memory figures behind the Mach statistics, the swap usage and
// the memory-pressure level; read afresh on every call.

#include <cstdint>
#include <optional>

class KernelFileBuffer;

namespace darwin_detail {

// Values of /proc/meminfo in bytes, the zram devices' memory in bytes, and
// the event counters of /proc/vmstat.
struct LinuxMemory {
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    std::uint64_t available = 0;
    std::uint64_t active = 0;
    std::uint64_t inactive = 0;
    std::uint64_t activeFile = 0;
    std::uint64_t inactiveFile = 0;
    std::uint64_t activeAnon = 0;
    std::uint64_t inactiveAnon = 0;
    std::uint64_t zswap = 0;
    std::uint64_t zswapped = 0;
    std::uint64_t zram = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapFree = 0;
    std::uint64_t swapins = 0;
    std::uint64_t swapouts = 0;
    std::uint64_t faults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t zswapIns = 0;
    std::uint64_t zswapOuts = 0;
};

// None when /proc/meminfo cannot be read or lacks MemTotal or MemAvailable.
// `withEvents` also reads /proc/vmstat and the zram devices.
std::optional<LinuxMemory> readLinuxMemory(KernelFileBuffer& buffer, bool withEvents);

// The platform's pressure level: 1 normal, 2 warning, 4 critical.
//   critical: PSI "full avg10" >= 10 %, or "some avg10" >= 40 %, or less
//             than 5 % of the memory available
//   warning:  PSI "some avg10" >= 10 %, or less than 10 % available
// Without /proc/pressure/memory only the available share decides; none when
// /proc/meminfo cannot be read either.
std::optional<std::int32_t> memoryPressureLevel(KernelFileBuffer& buffer);

}  // namespace darwin_detail
