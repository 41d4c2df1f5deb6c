#pragma once
// The themes of the application's windows; raw value 1 is the settings'
// default.

#include <optional>

enum class AppWindowTheme : long { theme0 = 0, theme1 = 1, theme2 = 2 };

namespace zr {
// 0 to 2 give their theme; anything else gives none.
std::optional<AppWindowTheme> appWindowThemeFromRawValue(long raw);
long rawValue(AppWindowTheme theme);
}  // namespace zr
