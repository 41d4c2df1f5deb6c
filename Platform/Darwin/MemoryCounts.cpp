/*
 * Collects the machine's memory counts from /proc/meminfo, optionally with paging counters and
 * zram usage, and rates memory pressure. All reads share the buffer passed in, so each text is
 * parsed into numbers before the next file is read. The pressure level starts from the kernel's
 * stall averages and can then only be raised by a low share of available memory.
 */
#include "Darwin/MemoryCounts.h"

#include <string>
#include <vector>

#include "Darwin/KernelFile.h"
#include "Darwin/KernelFiles.h"
#include "Foundation/PlatformSettings.h"

namespace darwin_detail {

namespace {

using namespace kernel_text;

// The /proc/meminfo lines the counts are made of, and where each goes.
struct MemoryLine {
    std::string_view key;
    // A pointer to member, so that one loop can fill whichever count belongs to the matched key.
    std::uint64_t LinuxMemory::*field;
};
constexpr MemoryLine kMemoryLines[] = {
    {"MemTotal", &LinuxMemory::total},          {"MemFree", &LinuxMemory::free},
    {"MemAvailable", &LinuxMemory::available},  {"Active", &LinuxMemory::active},
    {"Inactive", &LinuxMemory::inactive},       {"Active(file)", &LinuxMemory::activeFile},
    {"Inactive(file)", &LinuxMemory::inactiveFile}, {"Active(anon)", &LinuxMemory::activeAnon},
    {"Inactive(anon)", &LinuxMemory::inactiveAnon}, {"Zswap", &LinuxMemory::zswap},
    {"Zswapped", &LinuxMemory::zswapped},       {"SwapTotal", &LinuxMemory::swapTotal},
    {"SwapFree", &LinuxMemory::swapFree},
};

// Fills the counts from one pass over the text; false when MemTotal or
// MemAvailable is missing or not a number. Values are in kibibytes there;
// one too large to count in bytes reads as 0.
bool parseMemoryInfo(std::string_view text, LinuxMemory& memory) {
    bool total = false, available = false;
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        for (const MemoryLine& known : kMemoryLines) {
            // The whole key is compared, so "Active" and "Active(file)" stay apart whatever the
            // order of the table.
            if (known.key != key) continue;
            Fields fields(line.substr(colon + 1));
            std::string_view field;
            auto value = fields.next(field) ? unsignedNumber(field) : std::nullopt;
            if (value && known.field == &LinuxMemory::total) total = true;
            if (value && known.field == &LinuxMemory::available) available = true;
            // Multiplying a value above UINT64_MAX / 1024 would overflow, hence the test before
            // it. A total too large for bytes still counts as present above, although it is stored
            // as 0.
            memory.*known.field = value && *value <= UINT64_MAX / 1024 ? *value * 1024 : 0;
            break;
        }
    }
    return total && available;
}

// Memory the zram devices hold for compressed pages (mm_stat's third field).
std::uint64_t zramBytes(KernelFileBuffer& buffer) {
    // The listing and the path keep their storage between calls on a thread, so repeated sampling
    // seldom allocates.
    thread_local std::vector<char> listing;
    const std::string folder = PlatformPath("/sys/block");
    thread_local std::string path;
    std::uint64_t total = 0;
    kernel_files::blockDevices().forEachEntry(listing, [&](std::string_view name) {
        if (!name.starts_with("zram")) return;
        path.assign(folder).append("/").append(name).append("/mm_stat");
        auto text = buffer.readPlatformPath(path);
        // A device without readable statistics adds nothing, and the others are still summed.
        if (!text) return;
        Fields fields(*text);
        std::string_view used;
        if (fields.skip(2) && fields.next(used))
            if (auto value = unsignedNumber(used)) total += *value;
    });
    return total;
}

// When the file cannot be read, the counts are left as they were and the caller still gets its
// memory figures.
void readEvents(KernelFileBuffer& buffer, LinuxMemory& memory) {
    auto text = buffer.read(kernel_files::memoryEvents());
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
        // Lines with other keys have no target and are passed over; a matching line with a
        // malformed value sets its counter to 0.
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
        // The first line of the wanted kind decides. "some avg10=12.34 avg60=8.00" gives 12.34; if
        // another field comes first, the result is none.
        if (!average.starts_with("avg10=")) return std::nullopt;
        return decimalNumber(average.substr(6));
    }
    return std::nullopt;
}

}  // namespace

std::optional<LinuxMemory> readLinuxMemory(KernelFileBuffer& buffer, bool withEvents) {
    auto text = buffer.read(kernel_files::memoryInfo());
    if (!text) return std::nullopt;
    LinuxMemory m;
    if (!parseMemoryInfo(*text, m)) return std::nullopt;
    if (withEvents) {
        // The memory text has been turned into numbers by now, which matters because these two
        // calls overwrite the buffer.
        readEvents(buffer, m);
        m.zram = zramBytes(buffer);
    }
    return m;
}

// Returns 1, 2 or 4, rising with pressure, or none when neither the stall averages nor the memory
// counts can be read.
std::optional<std::int32_t> memoryPressureLevel(KernelFileBuffer& buffer) {
    std::int32_t level = 1;
    bool known = false;
    if (auto text = buffer.read(kernel_files::memoryPressure())) {
        // A file without a readable "some" line counts as no file.
        if (auto some = pressureAverage(*text, "some")) {
            known = true;
            // A missing "full" line counts as no full stalls, so "some" alone can decide.
            double full = pressureAverage(*text, "full").value_or(0);
            // A "some" average of 12 with "full" at 3 gives level 2; "some" at 45, or "full" at
            // 10, gives 4.
            if (full >= 10 || *some >= 40)
                level = 4;
            else if (*some >= 10)
                level = 2;
        }
    }
    // Reuses the buffer, so both averages must have been taken from the pressure text before this
    // point.
    auto memory = readLinuxMemory(buffer, false);
    if (!memory) return known ? std::optional<std::int32_t>(level) : std::nullopt;
    // Keeps a total of 0 out of the division; the level then rests on the stall averages alone.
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
