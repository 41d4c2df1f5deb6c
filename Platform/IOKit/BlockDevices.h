#pragma once
// The machine's disks and their partitions from /sys/block under the
// platform root, named the platform's way: whole disks "disk0", "disk1", ...
// in the kernel's name order, partitions "disk<N>s<partition number>". RAM,
// loop and zram devices are not disks. Read afresh per call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/KeptFile.h"

struct BlockPartition {
    std::string kernelName;  // "nvme0n1p2"
    std::string bsdName;     // "disk0s2"
    unsigned major = 0, minor = 0;
    std::uint64_t size = 0;  // bytes
    bool readOnly = false;
};

struct BlockDisk {
    std::string kernelName;  // "nvme0n1"
    std::string bsdName;     // "disk0"
    unsigned major = 0, minor = 0;
    std::uint64_t size = 0;
    bool removable = false;
    bool readOnly = false;
    // Neither removable nor attached through USB.
    bool internal = false;
    std::string model;  // device/model, trimmed; empty when unknown
    std::vector<BlockPartition> partitions;
};

std::vector<BlockDisk> BlockDisks();

struct BlockDeviceNumber {
    unsigned major = 0, minor = 0;
};
// The block device that a device path names ("/dev/nvme0n1p2",
// "/dev/mapper/root", "/dev/disk/by-uuid/<id>"): its links are followed
// under the platform root (a link whose target is an absolute path inside
// that root too) and the device is looked up by its kernel name in
// /sys/class/block. None for a path outside /dev or naming no block device.
std::optional<BlockDeviceNumber> BlockDeviceAtPath(std::string_view devicePath);

// The whole disk's counters of /sys/block/<disk>/stat as the storage
// driver's "Statistics": "Bytes (Read)", "Bytes (Write)" (sectors of 512
// bytes), "Operations (Read)", "Operations (Write)", "Total Time (Read)",
// "Total Time (Write)" (nanoseconds). None when the file cannot be read or
// is malformed. `counters` is that file, kept open by its caller.
std::optional<Any::Dictionary> BlockDiskStatistics(KeptFile& counters);
