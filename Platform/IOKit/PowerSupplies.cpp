/*
 * Lists the folders under /sys/class/power_supply, reads the small attribute files in them and
 * sorts the supplies by their "type" text into system batteries and external supplies. Nothing is
 * kept between calls, so a caller that needs fresh values calls again. One Attributes object
 * serves the whole scan: its folder is set first for a supply, and the reads that follow go to
 * that folder. A root that cannot be opened gives an empty result, just as a machine without
 * supplies does.
 */
#include "IOKit/PowerSupplies.h"

#include <dirent.h>

#include <algorithm>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"

namespace {

using namespace kernel_text;

struct Attributes {
    KernelFileBuffer buffer;
    std::string folder;

    // Reads share one buffer, so use the view before the next read; string() makes a copy for
    // values that are kept.
    std::optional<std::string_view> text(const char* name) {
        auto value = buffer.readPlatformPath(folder + "/" + name);
        if (!value) return std::nullopt;
        return trim(*value);
    }
    std::string string(const char* name) {
        auto value = text(name);
        return value ? std::string(*value) : std::string();
    }
    std::optional<std::int64_t> number(const char* name) {
        auto value = text(name);
        return value ? signedNumber(*value) : std::nullopt;
    }
};

}  // namespace

PowerSupplies ReadPowerSupplies() {
    PowerSupplies result;
    std::string root = PlatformPath("/sys/class/power_supply");
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return result;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order. Sorting keeps the front battery the same from call to call while
    // the set is unchanged, and smartBattery() takes the front one.
    std::sort(names.begin(), names.end());
    Attributes a;
    for (const auto& name : names) {
        a.folder = root + "/" + name;
        std::string type = a.string("type");
        if (type == "Battery") {
            if (a.string("scope") == "Device") continue;
            PowerSupplyBattery b;
            b.name = name;
            b.status = a.string("status");
            // A battery whose "present" file is absent or holds no number counts as present; a 0
            // makes it absent.
            b.present = a.number("present").value_or(1) != 0;
            b.capacity = a.number("capacity");
            b.chargeNow = a.number("charge_now");
            b.chargeFull = a.number("charge_full");
            b.chargeFullDesign = a.number("charge_full_design");
            b.energyNow = a.number("energy_now");
            b.energyFull = a.number("energy_full");
            b.energyFullDesign = a.number("energy_full_design");
            b.voltageNow = a.number("voltage_now");
            b.voltageMinDesign = a.number("voltage_min_design");
            b.currentNow = a.number("current_now");
            b.powerNow = a.number("power_now");
            b.cycleCount = a.number("cycle_count");
            b.temp = a.number("temp");
            b.timeToEmptyNow = a.number("time_to_empty_now");
            b.timeToFullNow = a.number("time_to_full_now");
            b.timeToEmptyAvg = a.number("time_to_empty_avg");
            b.timeToFullAvg = a.number("time_to_full_avg");
            b.manufactureYear = a.number("manufacture_year");
            b.manufactureMonth = a.number("manufacture_month");
            b.manufactureDay = a.number("manufacture_day");
            b.serialNumber = a.string("serial_number");
            b.modelName = a.string("model_name");
            b.manufacturer = a.string("manufacturer");
            b.technology = a.string("technology");
            b.health = a.string("health");
            result.batteries.push_back(std::move(b));
        } else if (type == "Mains" || type.starts_with("USB") || type == "Wireless") {
            result.hasExternal = true;
            // One online supply is enough; a later offline one does not clear the flag.
            if (a.number("online").value_or(0) > 0) result.externalOnline = true;
        }
    }
    return result;
}
