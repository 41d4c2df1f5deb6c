#pragma once
// A synthetic key press (down, then up) posted to the session, reaching the
// focused window as a typed key would. Arrow keys always carry the
// numeric-pad flag, as the keyboard's own arrows do. Any thread.

#include <cstdint>
#include <optional>

#include "AppKit/CGEvent.h"

void Press(std::uint16_t key, std::optional<CGEventFlags> flags = std::nullopt);

namespace zr::detail {
// The flags each half of the press carries.
CGEventFlags keyPressFlags(std::uint16_t key, std::optional<CGEventFlags> flags);
}  // namespace zr::detail
