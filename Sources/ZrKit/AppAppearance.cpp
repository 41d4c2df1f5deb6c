/*
 * Answers two separate questions: whether the user's desktop prefers dark, and whether the
 * application itself is drawn dark. The two can differ when the application sets its own
 * appearance.
 */
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "AppKit/DesktopAppearance.h"
#include "AppKit/NSApplication.h"
#include "Foundation/NSUserDefaults.h"
#include "NSString/UnicodeText.h"
#include "ZrKit/AppInfo.h"

bool SystemIsDarkTheme() {
    // The desktop's light or dark preference, as the application follows it
    // (which asks the global default where the desktop states none).
    if (const auto& desktop = NSApp()->desktopAppearance()) return desktop->isDark();
    auto domain = NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSGlobalDomain);
    if (!domain) return false;
    auto found = domain->find("AppleInterfaceStyle");
    if (found == domain->end()) return false;
    const std::string* style = found->second.asString();
    // A value that is not text gives a null pointer here and counts as light.
    return style && zr::detail::isDarkStyle(*style);
}

bool AppIsDarkTheme() {
    auto appearance = NSApp()->effectiveAppearance();
    if (!appearance) return false;
    auto match = appearance->bestMatchFromAppearancesWithNames({NSAppearanceNameDarkAqua, NSAppearanceNameAqua});
    return match && *match == NSAppearanceNameDarkAqua;
}

namespace zr::detail {
bool isDarkStyle(const std::string& style) {
    // Case folding makes "Dark" and "DARK" equal to "dark". The whole text is compared, so
    // "darker" does not match.
    return zr::text::toUnicode(style).caseCompare(icu::UnicodeString(u"dark"), U_FOLD_CASE_DEFAULT) == 0;
}
}  // namespace zr::detail
