#pragma once
// State the shortcut module keeps for the whole process: the registration
// counter and the alert volume that the option-only path lowered. Main
// thread only.

#include <cstdint>

namespace zr {
// The next registration number: 1, 2, 3, ... never reused.
std::uint32_t nextHotKeyID();
}  // namespace zr

#include "ZrShortcutView/ZrShortcut.h"

namespace zr {
// The manager's own copy of a caller's shortcut, with its fields exactly as
// they are (a later change by the caller must not move a dictionary key).
inline ZrShortcutPtr keptShortcut(const ZrShortcutPtr& shortcut) {
    return std::make_shared<ZrShortcut>(shortcut->keyCode(), shortcut->modifierFlags());
}
}  // namespace zr
