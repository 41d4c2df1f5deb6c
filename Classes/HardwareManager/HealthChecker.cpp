/*
 * Judges the machine by running published readings through a fixed chain of rules, where the first
 * match returns. The overload taking the readers only gathers their figures into Readings and
 * passes them on, so the rules depend on plain numbers and text. Order decides, not severity: a
 * low-disk suggestion is returned before memory pressure is looked at.
 */
#include "HardwareManager/HealthChecker.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "NSString/StringLocal.h"

namespace {

using Status = HealthChecker::Status;
using Action = HealthChecker::Action;
using Result = HealthChecker::Result;

Result verdict(Status status, std::string_view key, Action action) { return {status, zr::local(key), action}; }

// A decimal whole number with an optional sign and nothing else.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand, and
    // "+-5" is refused below.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects overflow as well as trailing text: "95.5" stops at the point and gives no number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool batteryHealthIsReduced(const HealthChecker::Readings& r) {
    // A machine without a battery reports a design capacity of 0.
    if (r.designCapacity <= 0) return false;
    // "79%" becomes 79 and counts as reduced, "80%" does not. Text that is no whole number, or is
    // empty, never counts as reduced.
    std::string digits;
    for (char c : r.batteryHealth)
        if (c != '%') digits += c;
    auto percent = wholeNumber(digits);
    return percent && *percent < 80;
}

}  // namespace

Result HealthChecker::check(const Disk& disk, const RAM& ram, const Battery& battery) {
    const auto& service = battery.serviceInfo();
    // Missing service info becomes a design capacity of 0, which switches the battery rule off.
    return check(Readings{disk.free(), disk.total(), ram.pressureLevel(), ram.used(), ram.total(), battery.health(),
                          service ? service->designCapacity : 0});
}

Result HealthChecker::check(const Readings& r) {
    const double free = static_cast<double>(r.diskFree);
    const double total = static_cast<double>(r.diskTotal);
    if (r.diskTotal != 0) {
        // Decimal gigabytes. Either limit is enough: 40 GB free of 1000 GB is above 20 GB but only
        // 4 percent, so it is required; 60 GB free is 6 percent, so it is suggested.
        const double freeGB = free / 1e9;
        const double freePercent = free / total * 100;
        if (freeGB < 20 || freePercent < 5) return verdict(Status::required, "Disk almost full", Action::smartScan);
        if (freeGB < 50 || freePercent < 10) return verdict(Status::suggested, "Low disk space", Action::smartScan);
    }
    if (r.pressureLevel == RAMPressureLevel::critical)
        return verdict(Status::required, "High memory pressure", Action::releaseMemory);
    // 0 / 0 gives no number, and the comparison is then false.
    if (static_cast<double>(r.ramUsed) / static_cast<double>(r.ramTotal) * 100 > 85)
        return verdict(Status::suggested, "High memory usage", Action::releaseMemory);
    if (batteryHealthIsReduced(r))
        return verdict(Status::suggested, "Reduced battery health", Action::checkBattery);
    return verdict(Status::normal, "Your Mac is in good shape", Action::none);
}

std::string HealthChecker::title(Action action) {
    switch (action) {
        case Action::none:
        case Action::smartScan: return zr::local("Run Smart Scan");
        case Action::releaseMemory: return zr::local("Free Up Memory");
        case Action::checkBattery: return zr::local("View Battery Health");
    }
    return "";
}
