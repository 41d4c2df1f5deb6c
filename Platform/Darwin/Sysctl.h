#pragma once
// sysctl and sysctlbyname for the names the programs ask, in namespace
// Darwin because Linux has calls and constants of these names with other
// meanings. Answered afresh from /proc and /sys under the platform root.
//
// By name:
//   "hw.memsize"                          uint64  MemTotal in bytes
//   "hw.physicalcpu"                      int32   distinct (package, core) pairs
//   "hw.logicalcpu", "hw.ncpu"            int32   configured processors
//   "hw.activecpu"                        int32   online processors
//   "hw.model"                            text    device tree "compatible", else DMI product name
//   "machdep.cpu.brand_string"            text    "model name" of /proc/cpuinfo
//   "vm.swapusage"                        xsw_usage from SwapTotal/SwapFree
//   "kern.memorystatus_vm_pressure_level" int32   1, 2 or 4 (see MemoryCounts.h)
//   "kern.boottime"                       timeval btime of /proc/stat
// By number: {CTL_VM, VM_LOADAVG} (loadavg), {CTL_HW, HW_MEMSIZE},
// {CTL_KERN, KERN_BOOTTIME} and {CTL_NET, PF_ROUTE, 0, 0, NET_RT_IFLIST2, 0}
// (the interface list of RouteMessages.h).
//
// Texts end in NUL. A null `oldp` asks for the size. Failures return -1 with
// errno: ENOENT for an unknown name or a fact the machine does not tell,
// ENOMEM when the buffer is too small (filled as far as it goes), EPERM for
// any attempt to set a value.

#include <cstddef>
#include <cstdint>

#include "Darwin/RouteMessages.h"

namespace Darwin {

inline constexpr int CTL_KERN = 1;
inline constexpr int CTL_VM = 2;
inline constexpr int CTL_NET = 4;
inline constexpr int CTL_HW = 6;
inline constexpr int KERN_BOOTTIME = 21;
inline constexpr int VM_LOADAVG = 2;
inline constexpr int HW_MEMSIZE = 24;

// Scale of the load averages' fixed-point values.
inline constexpr long FSCALE = 1L << 11;

struct xsw_usage {
    std::uint64_t xsu_total;
    std::uint64_t xsu_avail;
    std::uint64_t xsu_used;
    std::uint32_t xsu_pagesize;
    std::uint32_t xsu_encrypted;
};

using fixpt_t = std::uint32_t;
struct loadavg {
    fixpt_t ldavg[3];
    long fscale;
};

struct timeval {
    long tv_sec;
    int tv_usec;
};

int sysctlbyname(const char* name, void* oldp, std::size_t* oldlenp, const void* newp, std::size_t newlen);
int sysctl(const int* name, unsigned namelen, void* oldp, std::size_t* oldlenp, const void* newp, std::size_t newlen);

}  // namespace Darwin
