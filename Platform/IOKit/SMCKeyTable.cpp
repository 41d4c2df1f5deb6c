/*
 * Provides SMC keys from one of two sources: a JSON file named in the settings, whose values can
 * be written back, or the kernel's sensor files, which are read-only here. OpenSMCKeyTable() picks
 * the source. For sensors, sensorTable() scans the folders once, decides which four-character keys
 * exist and stores a reader function per key; the kernel file is opened again when a key is read.
 * Keys and types travel as 32-bit codes, and numeric values are packed with the high byte first.
 */
#include "IOKit/SMCKeyTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"
#include "IOKit/SMCParamBlock.h"

namespace {

using namespace kernel_text;

constexpr const char* kAppleSMCFolder = "/sys/devices/platform/applesmc.768";

// Packs the characters with the first one highest: "FNum" becomes 0x464E756D. Callers pass exactly
// four characters; a longer text would push its first ones out of the code.
std::uint32_t codeOf(const std::string& text) {
    std::uint32_t code = 0;
    for (unsigned char c : text) code = code << 8 | c;
    return code;
}

std::string textOf(std::uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// ---- the key-table file ---------------------------------------------------

class FileKeyTable final : public SMCKeyTable {
public:
    // Returns null when the file cannot be opened or is not a JSON array. Parsing is told not to
    // throw, and broken text gives a value that is no array. Unusable items are skipped one by
    // one, and if a key occurs twice the later item wins.
    static std::shared_ptr<FileKeyTable> load(const std::string& path) {
        std::ifstream in(path);
        if (!in) return nullptr;
        auto json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_array()) return nullptr;
        auto table = std::make_shared<FileKeyTable>();
        table->path_ = path;
        for (const auto& item : json) {
            if (!item.is_object() || !item.contains("key") || !item.contains("type") || !item.contains("bytes"))
                continue;
            if (!item["key"].is_string() || !item["type"].is_string() || !item["bytes"].is_string()) continue;
            std::string key = item["key"], type = item["type"], hex = item["bytes"];
            // Two hex digits make a byte, so the length must be even, and 64 digits limit a value
            // to 32 bytes.
            if (key.size() != 4 || type.size() != 4 || hex.size() % 2 || hex.size() > 64) continue;
            SMCKeyValue value;
            value.type = codeOf(type);
            value.size = static_cast<std::uint32_t>(hex.size() / 2);
            bool ok = true;
            for (std::size_t i = 0; i < value.size && ok; ++i) {
                unsigned byte = 0;
                // The i-th byte is scanned at offset 2 * i: "0a1f" gives size 2 with bytes 0x0A
                // and 0x1F. If a scan yields no number, the whole item is dropped instead of being
                // stored half filled.
                ok = std::sscanf(hex.c_str() + 2 * i, "%2x", &byte) == 1;
                value.bytes[i] = static_cast<std::uint8_t>(byte);
            }
            if (ok) table->values_[codeOf(key)] = value;
        }
        return table;
    }

    // The map is ordered by code, so the list is ascending and a key keeps its index between
    // calls.
    std::vector<std::uint32_t> keys() override {
        std::lock_guard lock(mutex_);
        std::vector<std::uint32_t> list;
        for (const auto& [code, value] : values_) list.push_back(code);
        return list;
    }

    std::optional<SMCKeyValue> read(std::uint32_t key) override {
        std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }

    // Replaces the bytes of an existing key; it neither adds keys nor changes a size or type. The
    // lock stays held through save(), so two writers cannot mix their output in the one temporary
    // file.
    IOReturn write(std::uint32_t key, std::uint32_t size, const std::uint8_t* bytes) override {
        std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        if (found == values_.end()) return kIOReturnNotFound;
        if (size != found->second.size) return kIOReturnBadArgument;
        std::memcpy(found->second.bytes.data(), bytes, size);
        return save() ? kIOReturnSuccess : kIOReturnError;
    }

private:
    // Written beside and renamed over, so a reader never sees half a table.
    bool save() {
        nlohmann::json json = nlohmann::json::array();
        for (const auto& [code, value] : values_) {
            std::string hex;
            // Two hex digits and the NUL that snprintf adds.
            char pair[3];
            for (std::size_t i = 0; i < value.size; ++i) {
                std::snprintf(pair, sizeof pair, "%02x", value.bytes[i]);
                hex += pair;
            }
            json.push_back({{"key", textOf(code)}, {"type", textOf(value.type)}, {"bytes", hex}});
        }
        std::string temporary = path_ + ".tmp";
        {
            // The inner block closes the stream before the rename, so buffered text goes out to
            // the file while it still has its temporary name.
            std::ofstream out(temporary, std::ios::trunc);
            out << json.dump(1) << "\n";
            if (!out) return false;
        }
        return ::rename(temporary.c_str(), path_.c_str()) == 0;
    }

    std::mutex mutex_;
    std::string path_;
    std::map<std::uint32_t, SMCKeyValue> values_;
};

// ---- tables made from the kernel's sensor files ---------------------------

SMCKeyValue fpe2(std::uint64_t rpm) {
    SMCKeyValue v;
    v.type = SMCCode("fpe2");
    v.size = 2;
    // The format has 14 integer bits and 2 fraction bits, so 16383 is the highest whole number it
    // holds, and faster readings stay there. 2000 rpm is stored as 2000 * 4 = 8000, the bytes 0x1F
    // 0x40.
    std::uint64_t value = std::min<std::uint64_t>(rpm, 16383);
    v.bytes[0] = static_cast<std::uint8_t>(value >> 6);
    v.bytes[1] = static_cast<std::uint8_t>((value << 2) & 0xFF);
    return v;
}

// Writes the number in size bytes, high byte first: 20 in 4 bytes is 00 00 00 14. Bits that do not
// fit are dropped. The char[5] parameter makes the compiler insist on a four-character type, so
// short ones are padded, as in "ui8 ".
SMCKeyValue unsignedValue(const char (&type)[5], std::uint32_t size, std::uint64_t number) {
    SMCKeyValue v;
    v.type = SMCCode(type);
    v.size = size;
    for (std::uint32_t i = 0; i < size; ++i) v.bytes[i] = static_cast<std::uint8_t>(number >> (8 * (size - 1 - i)));
    return v;
}

}  // namespace

SMCKeyValue SMCTemperatureValue(std::int64_t millidegrees) {
    // Signed fixed point with 8 fraction bits holds -128 up to just under 128
    // degrees; a reading outside is held at the nearest end rather than
    // wrapped around. Rounded to the nearest 1/256 degree.
    constexpr std::int64_t kLowest = -32768, kHighest = 32767;
    // This wide first clamp keeps the arithmetic below in range for absurd readings. It cannot
    // change a result, as 200 degrees is already beyond what the format holds. 45500 becomes 45.5
    // * 256 = 11648, or 0x2D80.
    const std::int64_t bounded = std::clamp<std::int64_t>(millidegrees, -200000, 200000);
    const std::int64_t scaled =
        std::clamp<std::int64_t>(std::llround(static_cast<double>(bounded) * 256 / 1000), kLowest, kHighest);
    // The casts keep the two's complement bits of a negative value: -1000 millidegrees scale to
    // -256, stored as 0xFF00.
    return unsignedValue("sp78", 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
}

namespace {

// Holds a reader function per key instead of a value. readers_ is searched without the lock, so
// add() calls must be finished before the table is shared between threads; the mutex covers the
// running of readers.
class SensorKeyTable final : public SMCKeyTable {
public:
    using Reader = std::function<std::optional<SMCKeyValue>()>;

    void add(const std::string& key, Reader reader) { readers_[codeOf(key)] = std::move(reader); }
    bool empty() const { return readers_.empty(); }

    std::vector<std::uint32_t> keys() override {
        std::vector<std::uint32_t> list;
        for (const auto& [code, reader] : readers_) list.push_back(code);
        return list;
    }

    // Empty both for an unknown key and for a known one whose file gives no number now, so a key
    // from keys() can still fail to read.
    std::optional<SMCKeyValue> read(std::uint32_t key) override {
        auto found = readers_.find(key);
        if (found == readers_.end()) return std::nullopt;
        std::lock_guard lock(mutex_);
        return found->second();
    }

    // Nothing is written to the kernel; the two codes let a caller tell a read-only key from one
    // that does not exist.
    IOReturn write(std::uint32_t key, std::uint32_t, const std::uint8_t*) override {
        return readers_.count(key) ? kIOReturnNotPrivileged : kIOReturnNotFound;
    }

private:
    std::mutex mutex_;  // the readers share one buffer
    std::map<std::uint32_t, Reader> readers_;
};

struct SensorFolder {
    std::string path;  // under the platform root
    std::string chip;  // the hwmon "name"
    bool appleSMC = false;
};

// The order of the folders decides how fans and temperatures are numbered, so it must be stable.
// When the applesmc folder exists it is the sole source and hwmon is not scanned.
std::vector<SensorFolder> sensorFolders() {
    std::vector<SensorFolder> folders;
    std::string applesmc = PlatformPath(kAppleSMCFolder);
    if (::access(applesmc.c_str(), F_OK) == 0) {
        folders.push_back({applesmc, "applesmc", true});
        return folders;
    }
    std::string root = PlatformPath("/sys/class/hwmon");
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return folders;
    std::vector<std::pair<std::uint64_t, std::string>> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with("hwmon")) continue;
        // Keeping the number beside the name sorts hwmon2 before hwmon10; sorting by text would
        // swap them.
        if (auto n = unsignedNumber(name.substr(5))) names.emplace_back(*n, std::string(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    KernelFileBuffer buffer;
    for (const auto& [n, name] : names) {
        SensorFolder f{root + "/" + name, "", false};
        // Without a readable name the chip stays empty, and sensorGroup() puts its temperatures in
        // group 'A'.
        if (auto chip = buffer.readPlatformPath(f.path + "/name")) f.chip = std::string(trim(*chip));
        folders.push_back(std::move(f));
    }
    return folders;
}

// The numbered inputs of one kind in a folder ("fan" -> 1, 2, ...).
std::vector<unsigned> inputs(const std::string& folder, std::string_view kind) {
    std::vector<unsigned> numbers;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return numbers;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(kind) || !name.ends_with("_input")) continue;
        // Cuts out what lies between the kind and the six characters of "_input": "fan12_input"
        // has 11 characters, 11 - 3 - 6 = 2, which leaves "12".
        auto n = unsignedNumber(name.substr(kind.size(), name.size() - kind.size() - 6));
        if (n && *n > 0 && *n < 100) numbers.push_back(static_cast<unsigned>(*n));
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Gives the second letter of a temperature key. Chips not listed fall into 'A', so an unfamiliar
// sensor still gets a key.
char sensorGroup(const std::string& chip) {
    if (chip == "coretemp" || chip == "k10temp" || chip == "zenpower" || chip == "cpu_thermal" || chip == "applesmc")
        return 'C';
    if (chip == "amdgpu" || chip == "radeon" || chip == "nouveau" || chip == "i915" || chip == "xe") return 'G';
    if (chip == "nvme" || chip == "drivetemp") return 'H';
    if (chip.starts_with("BAT") || chip == "battery") return 'B';
    return 'A';
}

// Makes the keys in one pass over the folders, then adds those that describe the table itself.
// Optional fan keys are added when their file exists at this moment; a file that appears later
// needs a new table.
std::shared_ptr<SensorKeyTable> sensorTable() {
    auto table = std::make_shared<SensorKeyTable>();
    auto buffer = std::make_shared<KernelFileBuffer>();
    // Capturing the shared pointer by value keeps the buffer alive in the readers after this
    // function returns.
    auto number = [buffer](const std::string& path) -> std::optional<std::int64_t> {
        auto text = buffer->readPlatformPath(path);
        return text ? signedNumber(*text) : std::nullopt;
    };
    auto rpm = [number](std::string path) -> SensorKeyTable::Reader {
        return [number, path]() -> std::optional<SMCKeyValue> {
            auto value = number(path);
            if (!value) return std::nullopt;
            // A negative reading becomes 0; cast to unsigned it would turn into a huge number and
            // show as full speed.
            return fpe2(*value < 0 ? 0 : static_cast<std::uint64_t>(*value));
        };
    };
    struct Fan {
        std::string modePath;
        bool manualIsOne = true;  // pwm_enable: 1 manual, 2+ automatic; applesmc fan_manual: 1 manual
    };
    std::vector<Fan> fans;
    std::map<char, int> groupCounts;
    for (const auto& folder : sensorFolders()) {
        for (unsigned n : inputs(folder.path, "fan")) {
            std::string base = folder.path + "/fan" + std::to_string(n);
            // Fans are numbered from 0 across folders, not by their own number: fan1 and fan2 in
            // one folder and fan1 in the next become F0, F1 and F2.
            std::string key = "F" + std::to_string(fans.size());
            if (fans.size() >= 10) break;  // "F10Ac" would not be a four-character key
            table->add(key + "Ac", rpm(base + "_input"));
            if (exists(base + "_min")) table->add(key + "Mn", rpm(base + "_min"));
            if (exists(base + "_max")) table->add(key + "Mx", rpm(base + "_max"));
            std::string target = folder.appleSMC ? base + "_output" : base + "_target";
            if (exists(target)) table->add(key + "Tg", rpm(target));
            std::string mode =
                folder.appleSMC ? base + "_manual" : folder.path + "/pwm" + std::to_string(n) + "_enable";
            Fan fan;
            if (exists(mode)) {
                fan.modePath = mode;
                table->add(key + "Md", [number, mode]() -> std::optional<SMCKeyValue> {
                    auto value = number(mode);
                    if (!value) return std::nullopt;
                    // Exactly 1 reads as manual; other modes, such as pwm_enable 2, give 0.
                    return unsignedValue("ui8 ", 1, *value == 1 ? 1 : 0);
                });
            }
            fans.push_back(fan);
        }
        char group = sensorGroup(folder.chip);
        for (unsigned n : inputs(folder.path, "temp")) {
            // Counted per group across folders: two coretemp inputs become TC0P and TC1P, and a
            // battery's first is TB0T. From index 10 on inputs are skipped, as the key would grow
            // to five characters.
            int index = groupCounts[group]++;
            if (index > 9) continue;
            std::string key = std::string("T") + group + std::to_string(index) + (group == 'B' ? "T" : "P");
            std::string path = folder.path + "/temp" + std::to_string(n) + "_input";
            table->add(key, [number, path]() -> std::optional<SMCKeyValue> {
                auto value = number(path);
                if (!value) return std::nullopt;
                return SMCTemperatureValue(*value);
            });
        }
    }
    // This test must come before FNum and #KEY are added, since with them the table would never be
    // empty.
    if (table->empty()) return nullptr;
    std::size_t fanCount = fans.size();
    table->add("FNum", [fanCount]() -> std::optional<SMCKeyValue> { return unsignedValue("ui8 ", 1, fanCount); });
    bool anyMode = std::any_of(fans.begin(), fans.end(), [](const Fan& f) { return !f.modePath.empty(); });
    if (anyMode) {
        // Bit i stands for fan i: with fans 0 and 2 in manual mode the mask is 5, the bytes 00 05.
        // Fans without a mode file, or whose file cannot be read, leave their bit at 0. The space
        // fills the key to four characters.
        table->add("FS! ", [number, fans]() -> std::optional<SMCKeyValue> {
            std::uint64_t mask = 0;
            for (std::size_t i = 0; i < fans.size(); ++i)
                if (!fans[i].modePath.empty() && number(fans[i].modePath).value_or(0) == 1) mask |= 1ULL << i;
            return unsignedValue("ui16", 2, mask);
        });
    }
    // The 1 is for #KEY itself, which is not in the table yet. Keys added after this point would
    // not be counted.
    std::size_t keyCount = table->keys().size() + 1;
    table->add("#KEY", [keyCount]() -> std::optional<SMCKeyValue> { return unsignedValue("ui32", 4, keyCount); });
    return table;
}

}  // namespace

// A configured file takes precedence, and when it fails to load the result is null; the sensors
// are not tried instead.
std::shared_ptr<SMCKeyTable> OpenSMCKeyTable() {
    auto settings = PlatformSettings::current();
    const std::string& file = settings->smcKeyTable;
    if (!file.empty()) return FileKeyTable::load(file);
    return sensorTable();
}

// For a configured file this checks just that it exists, so opening it can still give null.
// Otherwise a sensor table is built and thrown away, which costs a full scan of the folders.
bool SMCKeyTableAvailable() {
    auto settings = PlatformSettings::current();
    const std::string& file = settings->smcKeyTable;
    if (!file.empty()) return exists(file);
    return OpenSMCKeyTable() != nullptr;
}
