/*
 * Answers Apple-style sysctl names and registry lookups from Linux files: firmware tables, the
 * device tree, processor listings and files under /etc. Small readers give none for what is
 * missing or empty, and the functions at the end choose between them and shape the result, either
 * as bytes with a size and errno or as a property dictionary. Nothing is cached, so each call
 * reads the files again.
 */
#include "ZrKit/DeviceSources.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "Foundation/PlatformSettings.h"
#include "ZrKit/KitText.h"

namespace zr::device {

namespace {

std::optional<std::string> readMachineFile(std::string_view path) {
    std::ifstream in(PlatformPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    // Reads to the end of the stream instead of asking for a size, since files under /proc report
    // 0. An empty file gives an empty text, which callers must handle.
    contents << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return contents.str();
}

// A DMI field: one line of text; none when missing, unreadable (some are
// for root only) or empty.
std::optional<std::string> dmiField(std::string_view name) {
    auto text = readMachineFile("/sys/class/dmi/id/" + std::string(name));
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\0')) text->pop_back();
    if (text->empty()) return std::nullopt;
    return text;
}

// A device-tree property holding one or more NUL-terminated texts.
std::optional<std::string> deviceTreeText(std::string_view name) {
    auto bytes = readMachineFile("/sys/firmware/devicetree/base/" + std::string(name));
    if (!bytes) return std::nullopt;
    // A list such as "vendor,board\0vendor,chip\0" gives its first text, "vendor,board"; device
    // trees put the most specific name first.
    std::string first = bytes->substr(0, bytes->find('\0'));
    if (first.empty()) return std::nullopt;
    return first;
}

NSData withTerminator(const std::string& text) {
    NSData data(text.data(), text.size());
    // The empty literal still holds its NUL, and that one byte is what gets appended.
    data.append("", 1);
    return data;
}

std::optional<std::string> modelIdentifier() {
    // "vendor,board" of the device tree is the identifier-style name;
    // machines with firmware tables only have their product name.
    if (auto compatible = deviceTreeText("compatible")) return compatible;
    return dmiField("product_name");
}

std::optional<std::string> productName() {
    // Without a device tree this falls back to the same firmware field as modelIdentifier().
    if (auto model = deviceTreeText("model")) return model;
    return dmiField("product_name");
}

std::optional<std::string> processorBrand() {
    auto cpuinfo = readMachineFile("/proc/cpuinfo");
    if (!cpuinfo) return std::nullopt;
    std::istringstream lines(*cpuinfo);
    std::string line;
    // The file has a block for each processor; the first "model name" line settles the answer.
    while (std::getline(lines, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // The key is padded before the colon, as in "model name\t: ...", so trailing white space
        // goes before the comparison.
        std::string key = line.substr(0, colon);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
        if (key != "model name") continue;
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        // A blank value ends the search with none; later processors are not tried.
        if (first == std::string::npos) return std::nullopt;
        value.erase(0, first);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        return value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    return std::nullopt;
}

std::optional<long> topologyNumber(const std::string& cpu, const char* name) {
    auto text = readMachineFile("/sys/devices/system/cpu/" + cpu + "/topology/" + name);
    if (!text) return std::nullopt;
    // from_chars does not accept trailing text as part of a number, so the line end is removed and
    // the whole text must then be used up: "3\n" gives 3, "3x" gives none.
    std::string trimmed = zr::detail::trimmingWhitespaceAndNewlines(*text);
    long value = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    return value;
}

// Physical cores: the distinct (package, core) pairs of the processors.
std::optional<std::int32_t> physicalCores() {
    std::string folder = PlatformPath("/sys/devices/system/cpu");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    // Hardware threads of one core share a pair and collapse in the set: eight processors with two
    // threads per core leave four entries.
    std::set<std::pair<long, long>> cores;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Takes "cpu0" or "cpu12" and skips neighbours such as "cpufreq" and "cpuidle".
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
            !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Core numbers can repeat from one package to the next, so both are needed. A processor
        // lacking either one is not counted.
        auto package = topologyNumber(name, "physical_package_id");
        auto core = topologyNumber(name, "core_id");
        if (package && core) cores.emplace(*package, *core);
    }
    ::closedir(dir);
    // Finding nothing is reported as none, not as 0 cores, so that sysctlByName fails and its
    // caller can use another source.
    if (cores.empty()) return std::nullopt;
    return static_cast<std::int32_t>(std::min<std::size_t>(cores.size(), INT32_MAX));
}

// A value of an environment-style file: bare, or in double or single quotes;
// a backslash takes the next character literally (outside single quotes).
std::string unquoted(std::string_view value) {
    std::string out;
    // Holds the open quote character, or 0 outside quotes. Quotes may start and end inside a
    // value: a"b c"d gives ab cd.
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else out += c;
        } else if (c == '\\' && i + 1 < value.size()) {
            // Stepping past the escaped character keeps it from opening or closing a quote. A
            // backslash at the very end has nothing to escape and is kept.
            out += value[++i];
        } else if (c == '"' && (quote == '"' || quote == 0)) {
            quote = quote ? 0 : '"';
        } else if (c == '\'' && quote == 0) {
            quote = '\'';
        } else {
            out += c;
        }
    }
    return out;
}

// The name the owner gave the machine (hostnamectl's "pretty" name).
std::optional<std::string> prettyHostName() {
    auto contents = readMachineFile("/etc/machine-info");
    if (!contents) return std::nullopt;
    std::istringstream lines(*contents);
    std::string line;
    std::optional<std::string> name;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "PRETTY_HOSTNAME=";
        // The key must start the line, so commented lines do not match. A later assignment
        // replaces an earlier one, even when it is empty.
        if (line.starts_with(key)) name = unquoted(std::string_view(line).substr(key.size()));
    }
    if (name) name = zr::detail::trimmingWhitespaceAndNewlines(*name);
    return name && !name->empty() ? name : std::nullopt;
}

std::optional<std::string> staticHostName() {
    auto contents = readMachineFile("/etc/hostname");
    if (!contents) return std::nullopt;
    std::string name = zr::detail::trimmingWhitespaceAndNewlines(*contents);
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

// Follows the sysctl calling convention: without a buffer only the length is reported, and with
// one the caller's size is its capacity on entry and the true length on success.
int answer(const void* value, std::size_t length, void* buffer, std::size_t* size) {
    if (!size) {
        errno = EINVAL;
        return -1;
    }
    if (!buffer) {
        *size = length;
        return 0;
    }
    if (*size < length) {
        // A short buffer gets what fits and the call fails: with room for 4 of 6 bytes, 4 are
        // copied and the size stays 4.
        std::memcpy(buffer, value, *size);
        errno = ENOMEM;
        return -1;
    }
    std::memcpy(buffer, value, length);
    *size = length;
    return 0;
}

int answerText(const std::optional<std::string>& text, void* buffer, std::size_t* size) {
    if (!text) {
        errno = ENOENT;
        return -1;
    }
    // The NUL is counted, so a two-letter text needs three bytes.
    return answer(text->c_str(), text->size() + 1, buffer, size);
}

}  // namespace

int sysctlByName(const char* name, void* buffer, std::size_t* size) {
    // A null name becomes an empty key, which matches nothing and ends in ENOENT, as does a known
    // name whose value cannot be found.
    std::string_view key = name ? name : "";
    if (key == "hw.model") return answerText(modelIdentifier(), buffer, size);
    if (key == "machdep.cpu.brand_string") return answerText(processorBrand(), buffer, size);
    if (key == "hw.physicalcpu") {
        auto cores = physicalCores();
        if (!cores) {
            errno = ENOENT;
            return -1;
        }
        // Answers with exactly four bytes, the room that Device::sysctlInt offers.
        return answer(&*cores, sizeof(std::int32_t), buffer, size);
    }
    errno = ENOENT;
    return -1;
}

std::optional<Any::Dictionary> serviceProperties(std::string_view className) {
    // An unknown class gives none, while the known one gives a dictionary even if no property
    // could be read.
    if (className != "IOPlatformExpertDevice") return std::nullopt;
    Any::Dictionary properties;
    // The name is stored as NUL-terminated bytes, but the serial number and UUID below as text:
    // Device::platformExpertText accepts text only and would read bytes as empty.
    if (auto name = productName()) properties["product-name"] = withTerminator(*name);
    auto serial = dmiField("product_serial");
    // The firmware field may be readable by root only or absent, so the device tree is the second
    // source.
    if (!serial) serial = deviceTreeText("serial-number");
    if (serial) properties["IOPlatformSerialNumber"] = *serial;
    if (auto uuid = dmiField("product_uuid")) {
        // Upper case is how Apple systems write this UUID. The unsigned parameter matters because
        // toupper is undefined for negative values.
        std::transform(uuid->begin(), uuid->end(), uuid->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        properties["IOPlatformUUID"] = *uuid;
    }
    return properties;
}

std::optional<std::string> hostLocalizedName() {
    // The name chosen by the owner comes before the network host name.
    if (auto name = prettyHostName()) return name;
    return staticHostName();
}

std::optional<Any::Dictionary> entryProperties(std::string_view path) {
    if (path != "IODeviceTree:/") return std::nullopt;
    Any::Dictionary properties;
    // Only the model number is set; there is no "region-info" key, which Device::modelNumber
    // treats as empty.
    if (auto sku = dmiField("product_sku")) properties["model-number"] = withTerminator(*sku);
    return properties;
}

}  // namespace zr::device
