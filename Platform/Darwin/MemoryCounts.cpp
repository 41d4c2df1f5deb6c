#include "Darwin/MemoryCounts.h"

#include <dirent.h>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"

namespace darwin_detail {

namespace {

using namespace kernel_text;

std::uint64_t kibibytes(std::string_view text, std::string_view key) {
    auto value = keyedNumber(text, key);
    return value && *value <= UINT64_MAX / 1024 ? *value * 1024 : 0;
}

// Memory the zram devices hold for compressed pages (mm_stat's third field).
std::uint64_t zramBytes(KernelFileBuffer& buffer) {
    std::string folder = PlatformPath("/sys/block");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::uint64_t total = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with("zram")) continue;
        auto text = buffer.readPlatformPath(folder + "/" + entry->d_name + "/mm_stat");
        if (!text) continue;
        Fields fields(*text);
        std::string_view used;
        if (fields.skip(2) && fields.next(used))
            if (auto value = unsignedNumber(used)) total += *value;
    }
    ::closedir(dir);
    return total;
}

void readEvents(KernelFileBuffer& buffer, LinuxMemory& memory) {
    auto text = buffer.read("/proc/vmstat");
    if (!text) return;
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        Fields fields(line);
        std::string_view key, value;
        if (!fields.next(key) || !fields.next(value)) continue;
        std::uint64_t* target = nullptr;
        if (key == "pswpin")
            target = &memory.swapins;
        else if (key == "pswpout")
            target = &memory.swapouts;
        else if (key == "pgfault")
            target = &memory.faults;
        else if (key == "pgmajfault")
            target = &memory.majorFaults;
        else if (key == "zswpin")
            target = &memory.zswapIns;
        else if (key == "zswpout")
            target = &memory.zswapOuts;
        if (target) *target = unsignedNumber(value).value_or(0);
    }
}

// "avg10=12.34" of the line that starts with `kind` ("some" or "full").
std::optional<double> pressureAverage(std::string_view text, std::string_view kind) {
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        Fields fields(line);
        std::string_view first, average;
        if (!fields.next(first) || first != kind || !fields.next(average)) continue;
        if (!average.starts_with("avg10=")) return std::nullopt;
        return decimalNumber(average.substr(6));
    }
    return std::nullopt;
}

}  // namespace

std::optional<LinuxMemory> readLinuxMemory(KernelFileBuffer& buffer, bool withEvents) {
    auto text = buffer.read("/proc/meminfo");
    if (!text) return std::nullopt;
    if (!keyedNumber(*text, "MemTotal") || !keyedNumber(*text, "MemAvailable")) return std::nullopt;
    LinuxMemory m;
    m.total = kibibytes(*text, "MemTotal");
    m.free = kibibytes(*text, "MemFree");
    m.available = kibibytes(*text, "MemAvailable");
    m.active = kibibytes(*text, "Active");
    m.inactive = kibibytes(*text, "Inactive");
    m.activeFile = kibibytes(*text, "Active(file)");
    m.inactiveFile = kibibytes(*text, "Inactive(file)");
    m.activeAnon = kibibytes(*text, "Active(anon)");
    m.inactiveAnon = kibibytes(*text, "Inactive(anon)");
    m.zswap = kibibytes(*text, "Zswap");
    m.zswapped = kibibytes(*text, "Zswapped");
    m.swapTotal = kibibytes(*text, "SwapTotal");
    m.swapFree = kibibytes(*text, "SwapFree");
    if (withEvents) {
        readEvents(buffer, m);
        m.zram = zramBytes(buffer);
    }
    return m;
}

std::optional<std::int32_t> memoryPressureLevel(KernelFileBuffer& buffer) {
    std::int32_t level = 1;
    bool known = false;
    if (auto text = buffer.read("/proc/pressure/memory")) {
        // A file without a readable "some" line counts as no file.
        if (auto some = pressureAverage(*text, "some")) {
            known = true;
            double full = pressureAverage(*text, "full").value_or(0);
            if (full >= 10 || *some >= 40)
                level = 4;
            else if (*some >= 10)
                level = 2;
        }
    }
    auto memory = readLinuxMemory(buffer, false);
    if (!memory) return known ? std::optional<std::int32_t>(level) : std::nullopt;
    if (memory->total > 0) {
        double share = static_cast<double>(memory->available) / static_cast<double>(memory->total);
        if (share < 0.05)
            level = 4;
        else if (share < 0.10 && level < 2)
            level = 2;
    }
    return level;
}

}  // namespace darwin_detail
