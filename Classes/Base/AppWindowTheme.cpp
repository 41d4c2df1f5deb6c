/*
 * Converts window themes to and from their raw numbers, refusing numbers without a theme.
 */
#include "Base/AppWindowTheme.h"

namespace zr {

std::optional<AppWindowTheme> appWindowThemeFromRawValue(long raw) {
    // The upper bound is theme2's value and must grow with the enumeration.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<AppWindowTheme>(raw);
}

long rawValue(AppWindowTheme theme) { return static_cast<long>(theme); }

}  // namespace zr
