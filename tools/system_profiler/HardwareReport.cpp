/*
 * Builds the hardware section from small text files below a /sys/class folder. The chassis number
 * and the battery check are read first and combined into a model name; vendor and product then
 * form the identifier. Unreadable files lead to defaults or left-out lines, not to errors.
 */
#include "HardwareReport.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// An empty file gives no value, whereas a blank first line gives an empty string.
std::optional<std::string> firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    if (!in || !std::getline(in, value)) return std::nullopt;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.pop_back();
    return value;
}

int chassisType(const fs::path& dmi) {
    auto text = firstLine(dmi / "chassis_type");
    int value = 0;
    if (!text || text->empty()) return 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be a number: "10" gives 10, while "10x" gives 0, the value for unknown.
    return ec == std::errc() && end == text->data() + text->size() ? value : 0;
}

// A battery that powers the machine: not a device's (a mouse's, a pad's)
// and not marked absent.
bool hasSystemBattery(const fs::path& supplies) {
    // Missing attributes count in the battery's favour: without "scope" it is taken as the
    // machine's, without "present" as present. "type" has to be there.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(supplies, ec)) {
        if (firstLine(entry.path() / "type").value_or("") != "Battery") continue;
        if (firstLine(entry.path() / "scope").value_or("") == "Device") continue;
        if (firstLine(entry.path() / "present").value_or("1") == "0") continue;
        return true;
    }
    return false;
}

}  // namespace

std::string HardwareModelName(int chassisType, bool hasBattery) {
    switch (chassisType) {
        case 8: case 9: case 10: case 14: case 30: case 31: case 32: return "MacBook";
        default: break;
    }
    // Tested before the desktop types, so type 13 with a battery is a "MacBook" and without one an
    // "iMac".
    if (hasBattery) return "MacBook";
    switch (chassisType) {
        case 13: return "iMac";
        case 5: case 12: case 24: case 35: case 36: return "Mac mini";
        case 6: case 7: case 17: case 23: case 25: case 28: return "Mac Pro";
        default: return "Mac Studio";
    }
}

std::string HardwareReport(const std::string& sysClass) {
    const fs::path dmi = fs::path(sysClass) / "dmi" / "id";
    std::string out = "Hardware:\n\n    Hardware Overview:\n\n";
    out += "      Model Name: " + HardwareModelName(chassisType(dmi), hasSystemBattery(fs::path(sysClass) / "power_supply")) + "\n";
    std::string identifier = firstLine(dmi / "sys_vendor").value_or("");
    const std::string product = firstLine(dmi / "product_name").value_or("");
    // The space is added only between two names, so a missing vendor leaves no leading blank.
    if (!product.empty()) identifier += (identifier.empty() ? "" : " ") + product;
    if (!identifier.empty()) out += "      Model Identifier: " + identifier + "\n";
    return out + "\n";
}
