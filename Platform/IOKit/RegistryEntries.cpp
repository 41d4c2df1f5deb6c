/*
 * Builds registry entries from machine facts, batteries, graphics cards, disks and the sensor key
 * table, anew for each lookup. matching() walks a fixed list of providers, skips those whose
 * declared classes and names rule them out, and filters what the others make; atPath() and
 * mediaNamed() go straight to the functions that make their entries. Graphics cards bring their
 * own identifier, while the other entries derive it from a text naming the object, so two lookups
 * give separate entries with equal identifiers. Properties are functions run on request: battery
 * values and disk counters are those of that moment, but media properties are fixed when the entry
 * is made.
 */
#include "IOKit/RegistryEntries.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "Darwin/MachineFacts.h"
#include "Dispatch/Clock.h"
#include "IOKit/BatteryProperties.h"
#include "IOKit/BlockDevices.h"
#include "IOKit/GraphicsCards.h"
#include "IOKit/PowerSupplies.h"
#include "IOKit/SMCKeyTable.h"

std::shared_ptr<IOUserClient> OpenSMCUserClient();  // SMCUserClient.cpp

namespace registry_entries {

namespace {

using EntryList = std::vector<std::shared_ptr<RegistryEntry>>;

// The literal "" is stored as a single NUL byte, and that byte is what gets appended: a text of 5
// characters gives 6 bytes of data.
NSData withTerminator(const std::string& text) {
    NSData data(text.data(), text.size());
    data.append("", 1);
    return data;
}

// The identity text must be unique to the object and the same on each lookup, because the
// identifier is a hash of it. The properties function is stored here, not run.
std::shared_ptr<RegistryEntry> entry(std::string identity, std::vector<std::string> classes, std::string name,
                                     std::function<Any::Dictionary()> properties,
                                     std::shared_ptr<RegistryEntry> parent = nullptr) {
    auto e = std::make_shared<RegistryEntry>();
    e->id = RegistryEntryID(identity);
    e->classes = std::move(classes);
    e->name = std::move(name);
    e->properties = std::move(properties);
    e->parent = std::move(parent);
    return e;
}

// A fact the machine does not give leaves its key out, so readers must expect missing keys rather
// than empty values.
Any::Dictionary platformExpertProperties() {
    Any::Dictionary p;
    if (auto name = machine_facts::productName()) {
        p["product-name"] = withTerminator(*name);
        p["model"] = withTerminator(*name);
    }
    if (auto maker = machine_facts::dmiField("sys_vendor")) p["manufacturer"] = withTerminator(*maker);
    auto serial = machine_facts::dmiField("product_serial");
    // The device tree is asked when DMI has no serial number, as on machines that have no DMI
    // tables.
    if (!serial) serial = machine_facts::deviceTreeText("serial-number");
    if (serial) p["IOPlatformSerialNumber"] = *serial;
    if (auto uuid = machine_facts::dmiField("product_uuid")) {
        // Going through unsigned char matters: std::toupper is undefined for negative values other
        // than EOF.
        std::transform(uuid->begin(), uuid->end(), uuid->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        p["IOPlatformUUID"] = *uuid;
    }
    return p;
}

EntryList platformExpert() {
    return {entry("IOPlatformExpertDevice", {"IOPlatformExpertDevice", "IOService"}, "Root", platformExpertProperties)};
}

EntryList smartBattery() {
    auto supplies = ReadPowerSupplies();
    if (supplies.batteries.empty()) return {};
    // The entry reads the battery again when asked, so its values are those
    // of the moment of the request.
    std::string name = supplies.batteries.front().name;
    return {entry("AppleSmartBattery:" + name, {"AppleSmartBattery", "IOPMPowerSource", "IOService"},
                  "AppleSmartBattery", [name]() {
                      auto now = ReadPowerSupplies();
                      // The battery is found again by name, since its position may have changed
                      // since the lookup. If it has been taken out meanwhile, the dictionary is
                      // empty.
                      for (const auto& b : now.batteries)
                          if (b.name == name)
                              return SmartBatteryProperties(b, RunsOnExternalPower(now),
                                                            static_cast<std::int64_t>(Clock::current().wallTime()));
                      return Any::Dictionary{};
                  })};
}

EntryList accelerators() {
    EntryList list;
    for (const auto& card : GraphicsCards()) {
        // The lambda holds its own copy of the card, as the loop variable is gone by the time the
        // properties are asked for. The empty identity is a placeholder; the card's registryID
        // replaces the resulting identifier below.
        auto e = entry("", {"IOAccelerator", "IOService"}, card.card, [card]() {
            Any::Dictionary p;
            p["model"] = card.name;
            p["vendor-id"] = static_cast<unsigned long long>(card.vendorID);
            p["device-id"] = static_cast<unsigned long long>(card.deviceID);
            p["PerformanceStatistics"] = GraphicsCardStatistics(card);
            return p;
        });
        e->id = card.registryID;
        list.push_back(std::move(e));
    }
    return list;
}

Any::Dictionary mediaProperties(const std::string& bsdName, std::uint64_t size, bool whole, bool removable,
                                bool writable) {
    Any::Dictionary p;
    p["BSD Name"] = bsdName;
    p["Size"] = static_cast<unsigned long long>(size);
    p["Whole"] = whole;
    p["Removable"] = removable;
    p["Writable"] = writable;
    return p;
}

// Counts digits anywhere in the name, not just the trailing ones: "disk10s2" gives 3.
std::size_t digitCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Per disk: its driver, a ladder of levels below it (level k lies k parents
// under the driver), and its media, each hanging from the level numbered by
// the digits of its BSD name. So a medium's driver is always as many parents
// up as its name has digits, plus one: two for "disk0", three for "disk0s2",
// four for "disk10s2".
EntryList storage() {
    EntryList list;
    for (const auto& disk : BlockDisks()) {
        std::string kernel = disk.kernelName;
        // The counters are read again at every request, from a descriptor
        // the entry keeps open (opened at the first request).
        auto counters = std::make_shared<KeptFile>("/sys/block/" + kernel + "/stat");
        auto driver = entry("IOBlockStorageDriver:" + kernel, {"IOBlockStorageDriver", "IOStorage", "IOService"},
                            "IOBlockStorageDriver", [counters]() {
                                Any::Dictionary p;
                                // When the counters cannot be read, the driver still exists but
                                // has no "Statistics" key.
                                if (auto stats = BlockDiskStatistics(*counters)) p["Statistics"] = std::move(*stats);
                                return p;
                            });
        list.push_back(driver);
        // Index 0 is the driver itself, so levels[k] is the entry k parents below it.
        std::vector<std::shared_ptr<RegistryEntry>> levels{driver};
        // Extends the ladder as far as the asked depth and reuses the levels already there. For
        // "disk0" the depth is 1, so one level is made under the driver; a partition "disk0s2"
        // then asks for 2 and adds one more below it. The medium's parents are then level 2, level
        // 1 and the driver, which makes three.
        auto level = [&](std::size_t depth) {
            while (levels.size() <= depth) {
                auto next = entry(
                    "IOStorageLevel:" + kernel + ":" + std::to_string(levels.size()),
                    {"IOStorageLevel", "IOStorage", "IOService"}, "IOStorageLevel", [] { return Any::Dictionary{}; },
                    levels.back());
                list.push_back(next);
                levels.push_back(std::move(next));
            }
            return levels[depth];
        };
        Any::Dictionary wholeProps = mediaProperties(disk.bsdName, disk.size, true, disk.removable, !disk.readOnly);
        // The level() argument is evaluated before push_back runs, so new levels enter the list
        // ahead of the medium that hangs from them.
        list.push_back(entry(
            "IOMedia:" + kernel, {"IOMedia", "IOStorage", "IOService"}, disk.model.empty() ? kernel : disk.model,
            [wholeProps]() { return wholeProps; }, level(digitCount(disk.bsdName))));
        for (const auto& part : disk.partitions) {
            // A partition takes "Removable" from its disk but "Writable" from its own read-only
            // flag.
            Any::Dictionary props = mediaProperties(part.bsdName, part.size, false, disk.removable, !part.readOnly);
            list.push_back(entry(
                "IOMedia:" + part.kernelName, {"IOMedia", "IOStorage", "IOService"}, part.kernelName,
                [props]() { return props; }, level(digitCount(part.bsdName))));
        }
    }
    return list;
}

EntryList smc() {
    // Without a key table there is no entry at all, so a lookup finds no service instead of one
    // that cannot be opened.
    if (!SMCKeyTableAvailable()) return {};
    auto e = entry("AppleSMC", {"AppleSMC", "IOService"}, "SMC", [] { return Any::Dictionary{}; });
    e->open = [] { return OpenSMCUserClient(); };
    return {e};
}

// Tells from fixed lists whether a provider could have a wanted entry, before its costly make()
// runs. When make() gains a class or a fixed name, add it here too, or matching() will skip the
// provider for it.
struct Provider {
    // Every class its entries are a kind of, and the names they may have
    // for name matching.
    std::vector<std::string_view> classes;
    std::vector<std::string_view> names;
    EntryList (*make)();

    // A null pointer means that the criterion was not given. Names that vary by machine, such as
    // those of graphics cards and media, are not in the lists, so a name match on them selects
    // nothing.
    bool mayMake(const std::string* className, const std::string* name) const {
        auto has = [](const std::vector<std::string_view>& list, const std::string& item) {
            return std::find(list.begin(), list.end(), item) != list.end();
        };
        if (className && !has(classes, *className)) return false;
        return !name || has(names, *name) || has(classes, *name);
    }
};

const std::vector<Provider>& providers() {
    // Never destroyed: a worker may still look entries up while the process exits.
    static const std::vector<Provider>& list = *new std::vector<Provider>{
        {{"IOPlatformExpertDevice", "IOService"}, {"Root"}, platformExpert},
        {{"AppleSmartBattery", "IOPMPowerSource", "IOService"}, {"AppleSmartBattery"}, smartBattery},
        {{"IOAccelerator", "IOService"}, {}, accelerators},
        {{"IOBlockStorageDriver", "IOMedia", "IOStorageLevel", "IOStorage", "IOService"},
         {"IOBlockStorageDriver", "IOStorageLevel"},
         storage},
        {{"AppleSMC", "IOService"}, {"SMC"}, smc},
    };
    return list;
}

}  // namespace

// When both keys are given, an entry must satisfy both. A dictionary with neither as a string
// selects nothing, rather than the whole registry. Results keep the order of providers().
EntryList matching(const Any::Dictionary& dictionary) {
    EntryList found;
    auto byClass = dictionary.find("IOProviderClass");
    auto byName = dictionary.find("IONameMatch");
    const std::string* className = byClass != dictionary.end() ? byClass->second.asString() : nullptr;
    const std::string* name = byName != dictionary.end() ? byName->second.asString() : nullptr;
    if (!className && !name) return found;
    for (const auto& provider : providers()) {
        // Only providers that can make a wanted entry read the machine.
        if (!provider.mayMake(className, name)) continue;
        for (auto& e : provider.make()) {
            // mayMake() judged the provider as a whole, so its entries still need checking one by
            // one: a search for "IOMedia" also makes drivers and levels, which are dropped here.
            if (className && !e->isKindOf(*className)) continue;
            if (name && e->name != *name && !e->isKindOf(*name)) continue;
            found.push_back(std::move(e));
        }
    }
    return found;
}

std::shared_ptr<RegistryEntry> atPath(std::string_view path) {
    if (path == "IODeviceTree:/") {
        return entry("IODeviceTree:/", {"IORegistryEntry"}, "device-tree", [] {
            Any::Dictionary p;
            if (auto sku = machine_facts::dmiField("product_sku")) p["model-number"] = withTerminator(*sku);
            return p;
        });
    }
    // Made with the same identity as the entry matching() finds, so both carry the same
    // identifier.
    if (path == "IOService:/") return platformExpert().front();
    return nullptr;
}

// Builds the storage tree of all disks and returns one medium from it. The rest of the list is
// dropped, but the parent pointers keep the levels and the driver above the medium alive.
std::shared_ptr<RegistryEntry> mediaNamed(std::string_view bsdName) {
    for (auto& e : storage()) {
        // Checking the class first avoids running a driver's properties, which would read its
        // counters for nothing.
        if (!e->isKindOf("IOMedia")) continue;
        auto props = e->properties();
        const std::string* name = props["BSD Name"].asString();
        if (name && *name == bsdName) return e;
    }
    return nullptr;
}

}  // namespace registry_entries
