/*
 * Lists disks and partitions from sysfs, resolves device paths to device numbers and decodes a
 * disk's counters. The listing collects and sorts names before it reads attributes, because a
 * disk's position in the finished list becomes its number. Path lookup follows links one hop at a
 * time, then asks the device node and, failing that, sysfs. Attribute text is parsed or copied
 * before the next read reuses the same buffer.
 */
#include "IOKit/BlockDevices.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"

namespace {

using namespace kernel_text;

// Splits "259:2" into 259 and 2. Both halves must parse and fit in unsigned before either output
// is written, so a false result leaves the caller's numbers untouched.
bool deviceNumbers(std::optional<std::string_view> text, unsigned& major, unsigned& minor) {
    if (!text) return false;
    std::string_view value = trim(*text);
    auto colon = value.find(':');
    if (colon == std::string_view::npos) return false;
    auto a = unsignedNumber(value.substr(0, colon)), b = unsignedNumber(value.substr(colon + 1));
    if (!a || !b || *a > UINT_MAX || *b > UINT_MAX) return false;
    major = static_cast<unsigned>(*a);
    minor = static_cast<unsigned>(*b);
    return true;
}

// Sysfs counts sizes in 512-byte sectors whatever the device's own block size: "2048" gives
// 1048576. Absent, unparsable or overflowing input gives 0.
std::uint64_t sectorsToBytes(std::optional<std::string_view> text) {
    auto sectors = text ? unsignedNumber(*text) : std::nullopt;
    if (!sectors || *sectors > UINT64_MAX / 512) return 0;
    return *sectors * 512;
}

// The dot test also drops "." and "..". "zram" needs its own test because the "ram" prefix does
// not match it.
bool isDisk(std::string_view name) {
    return !name.starts_with(".") && !name.starts_with("ram") && !name.starts_with("loop") && !name.starts_with("zram");
}

// Entries of /sys/block are links into the device tree, so only the resolved path shows the bus,
// as in ".../usb1/...". A path that cannot be resolved counts as not USB.
bool attachedThroughUSB(const std::string& folder) {
    char resolved[PATH_MAX];
    if (!::realpath(folder.c_str(), resolved)) return false;
    return std::string_view(resolved).find("/usb") != std::string_view::npos;
}

// Where the links of a path under /dev lead, as a machine path; none for a
// path outside /dev or links that go round in a circle.
std::optional<std::filesystem::path> followedDeviceLinks(std::string_view devicePath) {
    namespace fs = std::filesystem;
    // Normalising first turns "/dev/../etc/x" into "/etc/x", so the prefix test in the loop judges
    // the real place.
    fs::path path = fs::path(devicePath).lexically_normal();
    const std::string root = PlatformRoot();
    for (int hop = 0; hop < 40; ++hop) {
        if (!path.string().starts_with("/dev/")) return std::nullopt;
        char target[PATH_MAX];
        // readlink adds no terminator, hence the explicit length below. Its failure ends the walk:
        // the path is then not a link, or does not exist, and is returned as it stands.
        ssize_t length = ::readlink(PlatformPath(path.string()).c_str(), target, sizeof target - 1);
        if (length <= 0) return path;
        std::string text(target, static_cast<std::size_t>(length));
        // A tree copied under the platform root may link by absolute paths
        // into itself.
        if (root != "/" && text.starts_with(root + "/")) text.erase(0, root.size());
        fs::path next(text);
        // A relative target counts from the link's own folder: "../../sda1" in /dev/disk/by-uuid
        // leads to /dev/sda1.
        path = (next.is_absolute() ? next : path.parent_path() / next).lexically_normal();
    }
    return std::nullopt;
}

}  // namespace

std::optional<BlockDeviceNumber> BlockDeviceAtPath(std::string_view devicePath) {
    auto path = followedDeviceLinks(devicePath);
    if (!path) return std::nullopt;
    // A device node where the system made one (device-mapper without udev
    // makes /dev/mapper/<name> a node of its own).
    struct stat node {};
    // The links are already followed, so lstat looks at the end point itself and cannot leave the
    // platform root through a link. Anything but a block node falls through to the lookup by name.
    if (::lstat(PlatformPath(path->string()).c_str(), &node) == 0 && S_ISBLK(node.st_mode))
        return BlockDeviceNumber{major(node.st_rdev), minor(node.st_rdev)};
    // A path ending in a slash has an empty file name, which would otherwise address the class
    // folder itself.
    std::string name = path->filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    KernelFileBuffer buffer;
    BlockDeviceNumber number;
    if (!deviceNumbers(buffer.read("/sys/class/block/" + name + "/dev"), number.major, number.minor))
        return std::nullopt;
    return number;
}

std::vector<BlockDisk> BlockDisks() {
    std::vector<BlockDisk> disks;
    std::string root = PlatformPath("/sys/block");
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return disks;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        if (isDisk(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order, and the numbering depends on it. The sort is by text, so "sdaa"
    // comes before "sdb".
    std::sort(names.begin(), names.end());
    KernelFileBuffer buffer;
    for (const auto& name : names) {
        BlockDisk d;
        std::string folder = root + "/" + name;
        // The folder already includes the platform root, so paths built from it must not be mapped
        // a second time.
        auto read = [&](const std::string& path) { return buffer.readPlatformPath(path); };
        if (!deviceNumbers(read(folder + "/dev"), d.major, d.minor)) continue;
        d.kernelName = name;
        // Disks skipped above use up no number: if "sda" has no readable device number, "sdb"
        // becomes "disk0".
        d.bsdName = "disk" + std::to_string(disks.size());
        d.size = sectorsToBytes(read(folder + "/size"));
        auto removable = read(folder + "/removable");
        d.removable = removable && trim(*removable) == "1";
        auto ro = read(folder + "/ro");
        d.readOnly = ro && trim(*ro) == "1";
        d.internal = !d.removable && !attachedThroughUSB(folder);
        if (auto model = read(folder + "/device/model")) d.model = std::string(trim(*model));
        if (DIR* parts = ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(parts)) {
                if (entry->d_name[0] == '.') continue;
                std::string partFolder = folder + "/" + entry->d_name;
                // The "partition" file tells partitions from other folders such as "queue". Its
                // number is used as it is, so partition 3 stays "s3" even when partition 2 is
                // gone.
                auto number = read(partFolder + "/partition");
                auto index = number ? unsignedNumber(*number) : std::nullopt;
                if (!index) continue;
                BlockPartition p;
                if (!deviceNumbers(read(partFolder + "/dev"), p.major, p.minor)) continue;
                p.kernelName = entry->d_name;
                p.bsdName = d.bsdName + "s" + std::to_string(*index);
                p.size = sectorsToBytes(read(partFolder + "/size"));
                auto partRo = read(partFolder + "/ro");
                // A read-only disk makes its partitions read-only whatever their own flag says.
                p.readOnly = d.readOnly || (partRo && trim(*partRo) == "1");
                d.partitions.push_back(std::move(p));
            }
            ::closedir(parts);
        }
        std::sort(d.partitions.begin(), d.partitions.end(),
                  [](const BlockPartition& a, const BlockPartition& b) { return a.minor < b.minor; });
        disks.push_back(std::move(d));
    }
    return disks;
}

std::optional<Any::Dictionary> BlockDiskStatistics(KeptFile& counters) {
    thread_local KernelFileBuffer buffer;
    auto text = buffer.read(counters);
    if (!text) return std::nullopt;
    // reads, merged reads, sectors read, read ms, writes, merged writes,
    // sectors written, write ms, ...
    std::uint64_t v[8];
    // The first eight fields must all be present and numeric, or no statistics are given. Later
    // fields are ignored.
    Fields fields(*text);
    for (auto& slot : v) {
        std::string_view field;
        if (!fields.next(field)) return std::nullopt;
        auto number = unsignedNumber(field);
        if (!number) return std::nullopt;
        slot = *number;
    }
    // Counters that would overflow stay at the largest value instead of wrapping round to a small
    // one.
    auto bytes = [](std::uint64_t sectors) { return sectors > UINT64_MAX / 512 ? UINT64_MAX : sectors * 512; };
    auto nanos = [](std::uint64_t ms) { return ms > UINT64_MAX / 1000000 ? UINT64_MAX : ms * 1000000; };
    Any::Dictionary stats;
    stats["Operations (Read)"] = static_cast<unsigned long long>(v[0]);
    stats["Bytes (Read)"] = static_cast<unsigned long long>(bytes(v[2]));
    stats["Total Time (Read)"] = static_cast<unsigned long long>(nanos(v[3]));
    stats["Operations (Write)"] = static_cast<unsigned long long>(v[4]);
    stats["Bytes (Write)"] = static_cast<unsigned long long>(bytes(v[6]));
    stats["Total Time (Write)"] = static_cast<unsigned long long>(nanos(v[7]));
    return stats;
}
