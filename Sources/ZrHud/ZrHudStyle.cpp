/*
 * The range check comes before the cast, so a byte without an enumerator never becomes a style.
 */
#include "ZrHud/ZrHudStyle.h"

std::optional<ZrHudStyle> ZrHudStyleFromRawValue(std::uint8_t raw) {
    if (raw > 2) return std::nullopt;
    return static_cast<ZrHudStyle>(raw);
}
