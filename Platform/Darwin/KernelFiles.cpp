#include "Darwin/KernelFiles.h"

namespace kernel_files {

KeptFile& stat() {
    static KeptFile& file = *new KeptFile("/proc/stat");
    return file;
}

KeptFile& loadAverage() {
    static KeptFile& file = *new KeptFile("/proc/loadavg");
    return file;
}

KeptFile& memoryInfo() {
    static KeptFile& file = *new KeptFile("/proc/meminfo");
    return file;
}

KeptFile& memoryEvents() {
    static KeptFile& file = *new KeptFile("/proc/vmstat");
    return file;
}

KeptFile& memoryPressure() {
    static KeptFile& file = *new KeptFile("/proc/pressure/memory");
    return file;
}

KeptFile& processes() {
    static KeptFile& folder = *new KeptFile("/proc");
    return folder;
}

KeptFile& blockDevices() {
    static KeptFile& folder = *new KeptFile("/sys/block");
    return folder;
}

}  // namespace kernel_files
