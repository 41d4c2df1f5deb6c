/*
 * Maps theme choices to localised titles and back, and sets the application's appearance. Both
 * directions go through title(), so a title is recognised only in the language the bundle
 * currently gives.
 */
#include "ZrTheme/ZrTheme.h"

#include <memory>

#include "AppKit/NSApplication.h"
#include "Foundation/NSBundle.h"
#include "ZrKit/ModuleBundle.h"

namespace {

const std::shared_ptr<NSBundle>& themeBundle() {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrTheme");
    return bundle;
}

std::string localized(const std::string& key) { return themeBundle()->localizedStringForKey(key, "", ""); }

const char* titleKey(ThemeType type) {
    switch (type) {
    case ThemeType::light: return "Light";
    case ThemeType::dark: return "Dark";
    // Leaves the switch for the shared return, so a value outside the enumeration also reads as
    // "Auto".
    case ThemeType::automatic: break;
    }
    return "Auto";
}

// Kept in raw-value order, so a title's index in titles() can be passed to ThemeTypeFromRawValue.
constexpr ThemeType kAll[] = {ThemeType::automatic, ThemeType::light, ThemeType::dark};

}  // namespace

std::optional<ThemeType> ThemeTypeFromRawValue(long raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<ThemeType>(raw);
}

std::string title(ThemeType type) { return localized(titleKey(type)); }

std::vector<std::string> ZrTheme::titles() {
    std::vector<std::string> all;
    for (auto t : kAll) all.push_back(title(t));
    return all;
}

ThemeType ZrTheme::type(const std::string& shown) {
    for (auto t : kAll)
        if (title(t) == shown) return t;
    return ThemeType::automatic;
}

void ZrTheme::apply(ThemeType type) {
    switch (type) {
    // With no appearance of its own, the application follows the system's.
    case ThemeType::automatic: NSApp()->setAppearance(nullptr); break;
    case ThemeType::light: NSApp()->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua)); break;
    case ThemeType::dark: NSApp()->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua)); break;
    }
}
