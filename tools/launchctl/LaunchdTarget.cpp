/*
 * Turns the text of launchctl domains and service targets into structs and back, and gives the
 * folder that holds each domain's units. A target is split into domain and label, and its domain
 * part goes through the same parser as a domain given alone, so both accept the same spellings.
 */
#include "LaunchdTarget.h"

#include <charconv>

#include "Foundation/PlatformSettings.h"

namespace {

std::optional<uid_t> parseUID(const std::string& text) {
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be decimal digits: from_chars takes no sign or blank here, and the end
    // check refuses "501x". 0xFFFFFFFF is refused because as a uid_t it equals -1, which system
    // calls read as no user.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFEul)
        return std::nullopt;
    return static_cast<uid_t>(value);
}

}  // namespace

std::optional<LaunchdDomainSpec> LaunchdDomainSpec::parse(const std::string& text) {
    if (text == "system") return LaunchdDomainSpec{};
    for (const char* prefix : {"gui/", "user/"}) {
        const std::string head = prefix;
        if (text.compare(0, head.size(), head) != 0) continue;
        auto uid = parseUID(text.substr(head.size()));
        if (!uid) return std::nullopt;
        return LaunchdDomainSpec{LaunchdDomain::user, *uid};
    }
    return std::nullopt;
}

std::string LaunchdDomainSpec::name() const {
    // The prefix is not kept, so a domain parsed from "user/501" is named "gui/501".
    return domain == LaunchdDomain::system ? "system" : "gui/" + std::to_string(uid);
}

std::string LaunchdDomainSpec::unitFolder() const {
    if (domain == LaunchdDomain::system) return PlatformPath("/etc/systemd/system");
    return PlatformPath("/run/velmora/launchd/gui/" + std::to_string(uid));
}

std::optional<LaunchdTarget> LaunchdTarget::parse(const std::string& text) {
    // Splits at the last slash: "gui/501/com.example.agent" gives "gui/501" and the label, while a
    // bare "gui/501" leaves "gui", which is no domain, and is refused.
    auto slash = text.rfind('/');
    if (slash == std::string::npos || slash + 1 == text.size()) return std::nullopt;
    auto domain = LaunchdDomainSpec::parse(text.substr(0, slash));
    const std::string label = text.substr(slash + 1);
    if (!domain || !isUsableJobLabel(label)) return std::nullopt;
    return LaunchdTarget{*domain, label};
}
