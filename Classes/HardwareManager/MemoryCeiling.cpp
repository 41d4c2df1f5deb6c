#include "HardwareManager/MemoryCeiling.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "Darwin/KernelFile.h"

namespace {

constexpr std::string_view kGroupRoot = "/sys/fs/cgroup";

std::optional<std::uint64_t> availableMemory(KernelFileBuffer& buffer) {
    auto text = buffer.read("/proc/meminfo");
    if (!text) return std::nullopt;
    auto kibibytes = kernel_text::keyedNumber(*text, "MemAvailable");
    if (!kibibytes || *kibibytes > UINT64_MAX / 1024) return std::nullopt;
    return *kibibytes * 1024;
}

// The unified hierarchy's line "0::/path" of /proc/self/cgroup.
std::optional<std::string> unifiedGroupPath(KernelFileBuffer& buffer) {
    auto text = buffer.read("/proc/self/cgroup");
    if (!text) return std::nullopt;
    kernel_text::Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        if (line.substr(0, 3) == "0::" && line.size() > 3 && line[3] == '/') return std::string(line.substr(3));
    }
    return std::nullopt;
}

std::optional<std::uint64_t> groupNumber(KernelFileBuffer& buffer, const std::string& folder, std::string_view name) {
    auto text = buffer.read(folder + "/" + std::string(name));
    if (!text) return std::nullopt;
    return kernel_text::unsignedNumber(*text);
}

// The least room under the limits of the group at `path` and its ancestors;
// a group without a limit ("max") or without readable files adds none.
std::optional<std::uint64_t> groupRoom(KernelFileBuffer& buffer, std::string path) {
    std::optional<std::uint64_t> room;
    for (;;) {
        const std::string folder = std::string(kGroupRoot) + (path == "/" ? "" : path);
        if (auto limit = groupNumber(buffer, folder, "memory.max")) {
            const std::uint64_t current = groupNumber(buffer, folder, "memory.current").value_or(0);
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
    if (auto path = unifiedGroupPath(buffer)) {
        if (auto room = groupRoom(buffer, *path)) ceiling = ceiling ? std::min(*ceiling, *room) : *room;
    }
    return ceiling;
}
