/*
 * Reports on one battery and the mains supply from the attribute files in each supply's folder.
 * PowerReport() scans the supplies once, keeping the first present battery and combining the state
 * of all mains supplies, then writes the sections. The helpers return an empty optional for an
 * attribute that is missing or malformed, and the callers turn that into a default or a left-out
 * line. Files are read anew at each use, so nothing is cached between calls.
 */
#include "PowerReport.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One attribute file of a supply, without its line break; none when absent.
std::optional<std::string> attribute(const fs::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string value;
    if (!in || !std::getline(in, value)) return std::nullopt;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

// Accepts unsigned decimal digits and nothing else: "87" is a number, while "87%", "-5" and an
// empty line give none, as does a value too large for 64 bits.
std::optional<std::uint64_t> number(const fs::path& supply, const char* name) {
    auto text = attribute(supply, name);
    std::uint64_t value = 0;
    if (!text || text->empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

const char* yesNo(bool value) { return value ? "Yes" : "No"; }

// Full capacity against design capacity, in energy or else in charge,
// rounded to a whole percentage.
std::optional<std::uint64_t> maximumCapacity(const fs::path& battery) {
    // Each pair is used whole, so an energy value is never divided by a charge value. If either
    // half is missing or the design value is 0, the next pair is tried.
    for (auto [full, design] : {std::pair{"energy_full", "energy_full_design"}, std::pair{"charge_full", "charge_full_design"}}) {
        auto now = number(battery, full);
        auto designed = number(battery, design);
        // Bounded so that the product cannot overflow: no battery holds 2^50 µWh.
        if (now && designed && *designed > 0 && *now < (1ull << 50)) return (*now * 100 + *designed / 2) / *designed;
    }
    return std::nullopt;
}

void line(std::string& out, int indent, const std::string& key, const std::string& value) {
    out += std::string(indent, ' ') + key + ": " + value + "\n";
}

std::string batterySection(const fs::path& battery) {
    std::string out = "    Battery Information:\n\n";
    // Collected apart from `out` so that the heading is written only when at least one line
    // follows it. `health` below works the same way.
    std::string model;
    if (auto serial = attribute(battery, "serial_number"); serial && !serial->empty()) line(model, 10, "Serial Number", *serial);
    if (auto maker = attribute(battery, "manufacturer"); maker && !maker->empty()) line(model, 10, "Manufacturer", *maker);
    if (auto name = attribute(battery, "model_name"); name && !name->empty()) line(model, 10, "Device Name", *name);
    if (!model.empty()) out += "      Model Information:\n" + model;

    const std::string status = attribute(battery, "status").value_or("");
    out += "      Charge Information:\n";
    // The status is compared as exact text. Any other value, or a missing file, gives "No" on both
    // lines.
    line(out, 10, "Fully Charged", yesNo(status == "Full"));
    line(out, 10, "Charging", yesNo(status == "Charging"));
    if (auto level = number(battery, "capacity")) line(out, 10, "State of Charge (%)", std::to_string(*level));

    std::string health;
    // A count of 0 is a value and is printed; the line is dropped only when no number can be read.
    if (auto cycles = number(battery, "cycle_count")) line(health, 10, "Cycle Count", std::to_string(*cycles));
    if (auto maximum = maximumCapacity(battery)) line(health, 10, "Maximum Capacity", std::to_string(*maximum) + "%");
    if (!health.empty()) out += "      Health Information:\n" + health;
    return out + "\n";
}

}  // namespace

std::string PowerReport(const std::string& folder) {
    std::vector<fs::path> supplies;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) supplies.push_back(entry.path());
    // Makes "first battery" independent of directory order: BAT0 is chosen before BAT1.
    std::sort(supplies.begin(), supplies.end());

    std::optional<fs::path> battery;
    bool hasMains = false, acConnected = false;
    for (const auto& supply : supplies) {
        const std::string type = attribute(supply, "type").value_or("");
        // A supply without a "present" attribute counts as present; one that reads 0 is passed
        // over, so a later battery can be chosen.
        if (type == "Battery" && !battery && number(supply, "present").value_or(1) != 0) battery = supply;
        if (type == "Mains") {
            hasMains = true;
            // One mains supply online is enough, and a later one that is offline doesn't undo it.
            acConnected = acConnected || number(supply, "online").value_or(0) != 0;
        }
    }

    std::string out = "Power:\n\n";
    if (battery) out += batterySection(*battery);
    if (hasMains) {
        // Without a battery the status is empty, so a machine on mains alone reports "Charging:
        // No". With no mains supply listed, the whole section is left out.
        const std::string status = battery ? attribute(*battery, "status").value_or("") : "";
        out += "    AC Charger Information:\n\n";
        line(out, 6, "Connected", yesNo(acConnected));
        line(out, 6, "Charging", yesNo(status == "Charging"));
        out += "\n";
    }
    return out;
}
