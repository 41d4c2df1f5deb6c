/*
 * Looks up fixed facts about the machine in /sys, /proc and sysconf. The functions that read files
 * use a buffer of their own, and they return copied strings or parsed numbers because the buffer
 * is gone when they return. A fact that is absent, empty or malformed is none, while the two
 * processor counts fall back to 1.
 */
#include "Darwin/MachineFacts.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"

namespace machine_facts {

namespace {

using namespace kernel_text;

std::optional<std::string> nonEmpty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Both ids of a processor go through one buffer, which works because the text is turned into a
// number before the next read.
std::optional<std::int64_t> topologyNumber(KernelFileBuffer& buffer, const std::string& folder, const char* name) {
    auto text = buffer.readPlatformPath(folder + "/topology/" + name);
    return text ? signedNumber(*text) : std::nullopt;
}

}  // namespace

std::optional<std::string> dmiField(std::string_view name) {
    KernelFileBuffer buffer;
    auto text = buffer.read("/sys/class/dmi/id/" + std::string(name));
    return text ? nonEmpty(trim(*text)) : std::nullopt;
}

std::optional<std::string> deviceTreeText(std::string_view name) {
    KernelFileBuffer buffer;
    auto bytes = buffer.read("/sys/firmware/devicetree/base/" + std::string(name));
    if (!bytes) return std::nullopt;
    // A property may hold several texts separated by NUL; "vendor,board\0vendor,chip" gives
    // "vendor,board". Without a NUL the whole property is taken.
    return nonEmpty(bytes->substr(0, bytes->find('\0')));
}

std::optional<std::string> productName() {
    if (auto model = deviceTreeText("model")) return model;
    return dmiField("product_name");
}

std::optional<std::string> modelIdentifier() {
    if (auto compatible = deviceTreeText("compatible")) return compatible;
    return dmiField("product_name");
}

std::optional<std::string> processorBrand() {
    KernelFileBuffer buffer;
    auto text = buffer.read("/proc/cpuinfo");
    if (!text) return std::nullopt;
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        auto colon = line.find(':');
        // The name is padded with a tab before the colon, so it is trimmed before comparing.
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name") continue;
        return nonEmpty(trim(line.substr(colon + 1)));
    }
    return std::nullopt;
}

std::optional<std::int32_t> physicalCores() {
    std::string folder = PlatformPath("/sys/devices/system/cpu");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    KernelFileBuffer buffer;
    std::set<std::pair<std::int64_t, std::int64_t>> cores;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // Keeps "cpu0" and "cpu12" but passes over neighbours such as "cpufreq" and "cpuidle".
        if (name.size() < 4 || !name.starts_with("cpu") || !unsignedNumber(name.substr(3))) continue;
        std::string cpu = folder + "/" + entry->d_name;
        auto package = topologyNumber(buffer, cpu, "physical_package_id");
        auto core = topologyNumber(buffer, cpu, "core_id");
        // Hardware threads of one core share the pair and count once: 8 processors with two
        // threads per core give 4. The package belongs in the key because core ids can repeat
        // between packages.
        if (package && core) cores.emplace(*package, *core);
    }
    ::closedir(dir);
    if (cores.empty()) return std::nullopt;
    return static_cast<std::int32_t>(std::min<std::size_t>(cores.size(), INT32_MAX));
}

// sysconf returns -1 on failure; the lower bound turns that into 1, so callers can divide by the
// result.
std::int32_t logicalProcessors() { return static_cast<std::int32_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF))); }
std::int32_t onlineProcessors() { return static_cast<std::int32_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN))); }

std::optional<std::int64_t> bootTime() {
    KernelFileBuffer buffer;
    auto text = buffer.read("/proc/stat");
    if (!text) return std::nullopt;
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        Fields fields(line);
        std::string_view key, value;
        if (fields.next(key) && key == "btime" && fields.next(value)) return signedNumber(value);
    }
    return std::nullopt;
}

}  // namespace machine_facts
