#include "HardwareManager/MemoryCeiling.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Darwin/KernelFile.h"

namespace {

constexpr std::string_view kGroupRoot = "/sys/fs/cgroup";
constexpr std::string_view kMemoryGroupRoot = "/sys/fs/cgroup/memory";

std::optional<std::uint64_t> availableMemory(KernelFileBuffer& buffer) {
    auto text = buffer.read("/proc/meminfo");
    if (!text) return std::nullopt;
    auto kibibytes = kernel_text::keyedNumber(*text, "MemAvailable");
    if (!kibibytes || *kibibytes > UINT64_MAX / 1024) return std::nullopt;
    return *kibibytes * 1024;
}

// The group paths of /proc/self/cgroup: the unified hierarchy's line
// "0::/path" and, on hosts that still mount the older hierarchies, the line
// of the one with the memory controller ("4:memory:/path").
struct GroupPaths {
    std::optional<std::string> unified;
    std::optional<std::string> memory;
};

bool namesMemoryController(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "memory") return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

GroupPaths groupPaths(KernelFileBuffer& buffer) {
    GroupPaths paths;
    auto text = buffer.read("/proc/self/cgroup");
    if (!text) return paths;
    kernel_text::Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        if (id == "0" && controllers.empty())
            paths.unified = std::string(path);
        else if (namesMemoryController(controllers))
            paths.memory = std::string(path);
    }
    return paths;
}

std::optional<std::uint64_t> groupNumber(KernelFileBuffer& buffer, const std::string& folder, std::string_view name) {
    auto text = buffer.read(folder + "/" + std::string(name));
    if (!text) return std::nullopt;
    return kernel_text::unsignedNumber(*text);
}

// Where a hierarchy keeps a group's limit and usage.
struct Hierarchy {
    std::string_view root;
    std::string_view limit;
    std::string_view usage;
};
// "max" in memory.max reads as no number: no limit. The older hierarchy
// writes a number near 2^63 for no limit, which leaves room enough.
constexpr Hierarchy kUnified{kGroupRoot, "memory.max", "memory.current"};
constexpr Hierarchy kMemoryController{kMemoryGroupRoot, "memory.limit_in_bytes", "memory.usage_in_bytes"};

// The least room under the limits of the group at `path` and its ancestors;
// a group without a limit or without readable files adds none. A group
// whose folder is missing (the path as seen from outside a container) is
// passed over, so the mounted part of the tree still counts.
std::optional<std::uint64_t> groupRoom(KernelFileBuffer& buffer, const Hierarchy& hierarchy, std::string path) {
    std::optional<std::uint64_t> room;
    for (;;) {
        const std::string folder = std::string(hierarchy.root) + (path == "/" ? "" : path);
        if (auto limit = groupNumber(buffer, folder, hierarchy.limit)) {
            const std::uint64_t current = groupNumber(buffer, folder, hierarchy.usage).value_or(0);
            const std::uint64_t left = *limit > current ? *limit - current : 0;
            room = room ? std::min(*room, left) : left;
        }
        if (path == "/") break;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return room;
}

}  // namespace

std::optional<std::uint64_t> MemoryCeiling() {
    KernelFileBuffer buffer;
    std::optional<std::uint64_t> ceiling = availableMemory(buffer);
    auto bound = [&](std::optional<std::uint64_t> room) {
        if (room) ceiling = ceiling ? std::min(*ceiling, *room) : *room;
    };
    const GroupPaths paths = groupPaths(buffer);
    if (paths.unified) bound(groupRoom(buffer, kUnified, *paths.unified));
    if (paths.memory) bound(groupRoom(buffer, kMemoryController, *paths.memory));
    return ceiling;
}
