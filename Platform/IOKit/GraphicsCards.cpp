/*
 * Builds the list of graphics devices from sysfs and reads their live usage counters. Listing
 * sorts the cards by number, then derives identity, memory kind and name from each device folder.
 * Names fall back from the board's own text to the PCI database and then to the vendor and device
 * numbers. Database answers are kept in a process-wide map under a mutex, while counters are read
 * anew through the folder path stored in the card.
 */
#include "IOKit/GraphicsCards.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"
#include "IOKit/RegistryObjects.h"

namespace {

using namespace kernel_text;

// Accepts "0x1002" or "1002", both giving 4098. The limit of eight digits after the prefix keeps
// the value within 32 bits; empty text or a character that is no hex digit gives none.
std::optional<std::uint32_t> hexNumber(std::string_view text) {
    text = trim(text);
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

// Keeps the low 16 bits as four lower-case digits, the form of the database's keys: 0x2f becomes
// "002f".
std::string hex4(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
    return text;
}

// Vendor and device names from the PCI database ("1002  Advanced Micro
// Devices..." then "\t73bf  Navi 21 ...").
std::optional<std::string> readPCIDatabaseName(std::uint32_t vendor, std::uint32_t device) {
    KernelFileBuffer buffer;
    std::optional<std::string_view> text = buffer.read("/usr/share/misc/pci.ids");
    if (!text) text = buffer.read("/usr/share/hwdata/pci.ids");
    if (!text) return std::nullopt;
    std::string vendorKey = hex4(vendor), deviceKey = hex4(device);
    Lines lines(*text);
    // These are views into the buffer, so nothing else may be read into it until the result has
    // been copied into strings.
    std::string_view line, vendorName;
    bool inVendor = false;
    while (lines.next(line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            // The next unindented line ends the vendor's block. Stopping here keeps the same
            // device number under another vendor from matching.
            if (inVendor) break;
            // Four digits, two spaces and at least one character of name make seven characters.
            if (line.starts_with(vendorKey) && line.size() > 6) {
                inVendor = true;
                vendorName = trim(line.substr(4));
            }
            continue;
        }
        // A second tab marks a subsystem line, which is not a device. The name starts at 5, after
        // one tab and four digits.
        if (inVendor && line.size() > 7 && line[1] != '\t' && line.substr(1, 4) == deviceKey)
            return std::string(vendorName) + " " + std::string(trim(line.substr(5)));
    }
    return std::nullopt;
}

// The database is large and the cards are listed at every refresh, so each
// device's name (or its absence) is looked up once per process and machine
// root.
std::optional<std::string> pciDatabaseName(std::uint32_t vendor, std::uint32_t device) {
    using Key = std::tuple<std::string, std::uint32_t, std::uint32_t>;
    // Never destroyed: a worker may still list the cards while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& names = *new std::map<Key, std::optional<std::string>>;
    // The root is part of the key, so a changed platform root does not get names found under the
    // former one.
    Key key{PlatformPath("/"), vendor, device};
    {
        std::lock_guard lock(mutex);
        if (auto found = names.find(key); found != names.end()) return found->second;
    }
    // The file is read without holding the lock, so a slow read does not block other lookups. Two
    // threads may both read it; emplace keeps the first result and gives it to both.
    auto name = readPCIDatabaseName(vendor, device);
    std::lock_guard lock(mutex);
    return names.emplace(std::move(key), std::move(name)).first->second;
}

std::string vendorName(std::uint32_t vendor) {
    switch (vendor) {
        case 0x1002:
            return "AMD";
        case 0x10de:
            return "NVIDIA";
        case 0x8086:
            return "Intel";
        case 0x106b:
            return "Apple";
        default:
            return "0x" + hex4(vendor);
    }
}

// Connectors appear beside the card as folders such as "card1-DP-1". The dash in the prefix keeps
// "card1" from claiming those of "card10". An unreadable folder counts as having none.
bool hasConnectors(const std::string& drmFolder, const std::string& card) {
    DIR* dir = ::opendir(drmFolder.c_str());
    if (!dir) return false;
    bool found = false;
    std::string prefix = card + "-";
    while (dirent* entry = ::readdir(dir))
        if (std::string_view(entry->d_name).starts_with(prefix)) found = true;
    ::closedir(dir);
    return found;
}

}  // namespace

std::vector<GraphicsCard> GraphicsCards() {
    std::vector<GraphicsCard> cards;
    std::string drm = PlatformPath("/sys/class/drm");
    DIR* dir = ::opendir(drm.c_str());
    if (!dir) return cards;
    std::vector<std::pair<std::uint64_t, std::string>> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with("card")) continue;
        if (auto number = unsignedNumber(name.substr(4))) names.emplace_back(*number, std::string(name));
    }
    ::closedir(dir);
    // Pairs compare by number first, so card2 comes before card10, which sorting by name would
    // reverse.
    std::sort(names.begin(), names.end());
    KernelFileBuffer buffer;
    for (const auto& [number, name] : names) {
        GraphicsCard c;
        c.card = name;
        c.deviceFolder = drm + "/" + name + "/device";
        if (::access(c.deviceFolder.c_str(), F_OK) != 0) continue;
        auto read = [&](const char* file) { return buffer.readPlatformPath(c.deviceFolder + "/" + file); };
        std::string slot;
        if (auto uevent = read("uevent")) {
            Lines lines(*uevent);
            std::string_view line;
            while (lines.next(line))
                if (line.starts_with("PCI_SLOT_NAME=")) slot = std::string(trim(line.substr(14)));
        }
        // A missing or malformed number becomes 0. A vendor of 0 later marks the card as
        // integrated and skips the database.
        auto vendor = read("vendor");
        c.vendorID = vendor ? hexNumber(*vendor).value_or(0) : 0;
        auto device = read("device");
        c.deviceID = device ? hexNumber(*device).value_or(0) : 0;
        // The PCI slot is preferred to the card name because the kernel may number cards
        // differently after a restart, while the slot follows the hardware's position.
        c.registryID = RegistryEntryID("IOAccelerator:" + (slot.empty() ? name : slot));
        auto vram = read("mem_info_vram_total");
        auto vramBytes = vram ? unsignedNumber(*vram) : std::nullopt;
        // For AMD the amount of video memory decides: 512 MiB counts as integrated, 8 GiB does
        // not, and a missing file counts as integrated.
        if (c.vendorID == 0x8086)
            c.integrated = true;
        else if (c.vendorID == 0x1002)
            c.integrated = !vramBytes || *vramBytes < (1ULL << 30);
        else
            c.integrated = c.vendorID == 0;
        auto removable = read("removable");
        c.removable = removable && trim(*removable) == "removable";
        c.headless = !hasConnectors(drm, name);
        // A product file holding only blanks is passed over, so the later sources still get their
        // turn.
        if (auto product = read("product_name"); product && !trim(*product).empty())
            c.name = std::string(trim(*product));
        else if (auto known = c.vendorID ? pciDatabaseName(c.vendorID, c.deviceID) : std::nullopt)
            c.name = *known;
        else
            c.name = vendorName(c.vendorID) + " graphics 0x" + hex4(c.deviceID);
        cards.push_back(std::move(c));
    }
    return cards;
}

Any::Dictionary GraphicsCardStatistics(const GraphicsCard& card) {
    thread_local KernelFileBuffer buffer;
    // Returns a number rather than text, so the results stay valid while the next file is read
    // into the same buffer.
    auto number = [&](const char* file) -> std::optional<std::uint64_t> {
        auto text = buffer.readPlatformPath(card.deviceFolder + "/" + file);
        return text ? unsignedNumber(*text) : std::nullopt;
    };
    Any::Dictionary stats;
    if (auto busy = number("gpu_busy_percent")) stats["Device Utilization %"] = static_cast<unsigned long long>(*busy);
    auto vram = number("mem_info_vram_used");
    auto gtt = number("mem_info_gtt_used");
    // One missing counter adds 0 to the sum, but when both are missing the key is left out, so
    // unknown is not shown as no use.
    if (vram || gtt)
        stats["In use system memory"] = static_cast<unsigned long long>(vram.value_or(0) + gtt.value_or(0));
    if (gtt) stats["Alloc system memory"] = static_cast<unsigned long long>(*gtt);
    return stats;
}
