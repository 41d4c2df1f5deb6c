/*
 * Holds one KeptFile for each kernel path that is read again and again, and hands out references
 * to them, so that all callers share the same objects.
 */
#include "Darwin/KernelFiles.h"

namespace kernel_files {

namespace {

// Nothing is opened before its first read.
struct Files {
    KeptFile stat{"/proc/stat"};
    KeptFile loadAverage{"/proc/loadavg"};
    KeptFile memoryInfo{"/proc/meminfo"};
    KeptFile memoryEvents{"/proc/vmstat"};
    KeptFile memoryPressure{"/proc/pressure/memory"};
    KeptFile processes{"/proc"};
    KeptFile blockDevices{"/sys/block"};
};

Files& files() {
    // Allocated with new and never deleted, so no destructor runs at exit. The language makes the
    // first call initialise it once, even when threads race.
    static Files& kept = *new Files;
    return kept;
}

}  // namespace

KeptFile& stat() { return files().stat; }
KeptFile& loadAverage() { return files().loadAverage; }
KeptFile& memoryInfo() { return files().memoryInfo; }
KeptFile& memoryEvents() { return files().memoryEvents; }
KeptFile& memoryPressure() { return files().memoryPressure; }
KeptFile& processes() { return files().processes; }
KeptFile& blockDevices() { return files().blockDevices; }

}  // namespace kernel_files
