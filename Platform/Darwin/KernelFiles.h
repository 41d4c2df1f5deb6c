#pragma once
// The kernel files that the Mach and sysctl stand-ins read at every
// refresh, kept open for the life of the process (never closed, so that a
// worker still sampling while the process exits finds them).

#include "Foundation/KeptFile.h"

namespace kernel_files {

KeptFile& stat();            // /proc/stat
KeptFile& loadAverage();     // /proc/loadavg
KeptFile& memoryInfo();      // /proc/meminfo
KeptFile& memoryEvents();    // /proc/vmstat
KeptFile& memoryPressure();  // /proc/pressure/memory
KeptFile& processes();       // the /proc folder
KeptFile& blockDevices();    // the /sys/block folder

}  // namespace kernel_files
