#pragma once
// The choice between following the system's appearance, light and dark:
// its titles in the user's language (from the module bundle
// "ZrCategory-MacOS_ZrTheme.bundle"), the way back from a shown title, and
// applying a choice to the whole application (not remembered). Main thread.

#include <optional>
#include <string>
#include <vector>

enum class ThemeType : long { automatic = 0, light = 1, dark = 2 };

// None outside 0...2.
std::optional<ThemeType> ThemeTypeFromRawValue(long raw);
// The localised title of the choice.
std::string title(ThemeType type);

class ZrTheme {
public:
    ZrTheme() = default;
    // The three titles in raw-value order.
    static std::vector<std::string> titles();
    // The choice whose localised title equals `title`; automatic for none.
    static ThemeType type(const std::string& title);
    static void apply(ThemeType type);
};
