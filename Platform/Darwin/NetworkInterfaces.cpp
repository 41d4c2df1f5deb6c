/*
 * Takes one snapshot of the machine's network interfaces by walking /proc/net/dev line by line and
 * joining each line's sixteen counters with the flags, MTU, index and kind found under
 * /sys/class/net. A single table guarded by its mutex carries entries from one snapshot to the
 * next, so kept files and facts already read are reused. A pass first clears the listed marks,
 * sets them for the names it meets, and finally drops the entries left unmarked.
 */
#include "Darwin/NetworkInterfaces.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Darwin/KernelFile.h"
#include "Darwin/RouteMessages.h"
#include "Foundation/PlatformSettings.h"

namespace darwin_detail {

namespace {

using namespace kernel_text;

// Numbers the kernel prints in an interface's type attribute; readFacts maps them to IFT kinds,
// and a type not named here stays IFT_OTHER.
constexpr unsigned kArphrdEther = 1;
constexpr unsigned kArphrdPpp = 512;
constexpr unsigned kArphrdLoopback = 772;

// An absent attribute passes through as nullopt, so callers can chain a read straight into this.
// Hexadecimal is parsed here with lower-case digits only: "0x1003" loses its prefix and becomes
// 4099.
std::optional<std::uint64_t> attributeNumber(std::optional<std::string_view> text, int base = 10) {
    if (!text) return std::nullopt;
    std::string_view value = trim(*text);
    if (base == 16) {
        if (value.starts_with("0x")) value.remove_prefix(2);
        std::uint64_t result = 0;
        // Sixteen hex digits fill 64 bits exactly, so the loop below cannot overflow; a bare "0x"
        // is refused as empty.
        if (value.empty() || value.size() > 16) return std::nullopt;
        for (char c : value) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            result = result * 16 + static_cast<std::uint64_t>(digit);
        }
        return result;
    }
    return unsignedNumber(value);
}

// One line of /proc/net/dev: "  eth0: 1234 5 0 0 0 0 0 0 5678 6 0 0 0 0 0 0".
bool parseDeviceLine(std::string_view line, std::string_view& name, std::uint64_t counters[16]) {
    auto colon = line.find(':');
    // The kernel's two heading lines hold no colon and drop out here.
    if (colon == std::string_view::npos) return false;
    name = trim(line.substr(0, colon));
    if (name.empty() || name.size() >= 16) return false;
    Fields fields(line.substr(colon + 1));
    // A line that fails midway leaves the first counters already overwritten; the caller skips it,
    // and the next good line sets all sixteen again.
    for (int i = 0; i < 16; ++i) {
        std::string_view field;
        if (!fields.next(field)) return false;
        auto value = unsignedNumber(field);
        if (!value) return false;
        counters[i] = *value;
    }
    return true;
}

struct Interface {
    std::string name;
    std::string folder;  // /sys/class/net/<name> under the platform root
    KeptFile flags;
    KeptFile mtu;
    std::uint16_t index = 0;
    std::uint8_t kind = 0;
    // Openings of the flags file when index and kind were read.
    bool factsRead = false;
    std::uint64_t factsOpenings = 0;
    bool listed = false;

    // The initialisers depend on the members' declaration order: folder needs name, and both file
    // paths need folder.
    Interface(std::string_view interfaceName, const std::string& classFolder)
        : name(interfaceName),
          folder(classFolder + name),
          flags(folder + "/flags", KeptFile::Naming::platform),
          mtu(folder + "/mtu", KeptFile::Naming::platform) {}

    void readFacts(KernelFileBuffer& buffer) {
        index = static_cast<std::uint16_t>(attributeNumber(buffer.readPlatformPath(folder + "/ifindex")).value_or(0));
        kind = Darwin::IFT_OTHER;
        if (auto type = attributeNumber(buffer.readPlatformPath(folder + "/type"))) {
            switch (*type) {
                case kArphrdEther:
                    // Bridges, veth pairs and taps report the Ethernet type as well, so the device
                    // entry in sysfs decides which interfaces count as ports.
                    kind = ::access((folder + "/device").c_str(), F_OK) == 0 ? Darwin::IFT_ETHER : Darwin::IFT_OTHER;
                    break;
                case kArphrdPpp:
                    kind = Darwin::IFT_PPP;
                    break;
                case kArphrdLoopback:
                    kind = Darwin::IFT_LOOP;
                    break;
                default:
                    break;
            }
        }
    }
};

class InterfaceTable {
public:
    // The lock is held while visit runs, so a visitor that asks for the interfaces again on the
    // same thread would deadlock.
    bool read(const std::function<void(const InterfaceReading&)>& visit) {
        std::lock_guard lock(mutex_);
        auto settings = PlatformSettings::current();
        if (settings != settings_) {
            // Another platform root: every path kept so far names another file.
            interfaces_.clear();
            settings_ = std::move(settings);
            classFolder_ = PlatformPath("/sys/class/net/");
        }
        // Failing here comes before the marks are cleared, so the entries survive for the next
        // snapshot.
        auto text = devices_.read(netDev_);
        if (!text) return false;
        for (auto& interface : interfaces_) interface->listed = false;
        std::size_t position = 0;
        Lines lines(*text);
        std::string_view line;
        InterfaceReading reading;
        while (lines.next(line)) {
            if (!parseDeviceLine(line, reading.name, reading.counters)) continue;  // headings, malformed lines
            Interface& interface = find(reading.name, position++);
            interface.listed = true;
            auto flags = attributeNumber(attributes_.read(interface.flags), 16);
            auto mtu = attributeNumber(attributes_.read(interface.mtu));
            // Taken after the flags read above, so a reopening caused by that read already shows
            // and the facts are refreshed in the same pass.
            const std::uint64_t openings = interface.flags.openings();
            if (!interface.factsRead || openings != interface.factsOpenings) {
                interface.readFacts(attributes_);
                interface.factsRead = true;
                interface.factsOpenings = openings;
            }
            reading.index = interface.index;
            reading.kind = interface.kind;
            reading.flags = flags.value_or(0);
            // Clamped rather than cut to 32 bits; an unreadable MTU is reported as 0.
            reading.mtu = static_cast<std::uint32_t>(std::min<std::uint64_t>(mtu.value_or(0), UINT32_MAX));
            visit(reading);
        }
        std::erase_if(interfaces_, [](const std::unique_ptr<Interface>& i) { return !i->listed; });
        return true;
    }

private:
    // The interface of that name, made when it is new. The list keeps the
    // kernel's order, so the one wanted is usually at `position`.
    Interface& find(std::string_view name, std::size_t position) {
        // If a, b, c are kept and b goes away, c arrives at position 1, does not match b, and is
        // found by the scan below. Once b is erased, the positions agree again.
        if (position < interfaces_.size() && interfaces_[position]->name == name) return *interfaces_[position];
        for (auto& interface : interfaces_)
            if (interface->name == name && !interface->listed) return *interface;
        interfaces_.push_back(std::make_unique<Interface>(name, classFolder_));
        return *interfaces_.back();
    }

    std::mutex mutex_;
    std::shared_ptr<const PlatformSettings> settings_;
    std::string classFolder_;
    KeptFile netDev_{"/proc/net/dev"};
    // The text in devices_ is still being walked, and reading.name points into it, while
    // attributes are read; hence a second buffer for those.
    KernelFileBuffer devices_;
    KernelFileBuffer attributes_;
    std::vector<std::unique_ptr<Interface>> interfaces_;
};

}  // namespace

bool ReadNetworkInterfaces(const std::function<void(const InterfaceReading&)>& visit) {
    // Never destroyed: a worker may still sample while the process exits.
    static InterfaceTable& table = *new InterfaceTable;
    return table.read(visit);
}

}  // namespace darwin_detail
