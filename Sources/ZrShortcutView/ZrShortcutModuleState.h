#pragma once
// What the shortcut module keeps for the whole process: the registration
// counter, and the manager's own copies of shortcuts. Main thread only.

#include <cstdint>
#include <memory>

#include "ZrShortcutView/ZrShortcut.h"

namespace zr {
// The next registration number: 1, 2, 3, ... never reused.
std::uint32_t nextHotKeyID();
// The manager's own copy of a caller's shortcut, with its fields exactly as
// they are (a later change by the caller must not move a dictionary key).
inline ZrShortcutPtr keptShortcut(const ZrShortcutPtr& shortcut) {
    return std::make_shared<ZrShortcut>(shortcut->keyCode(), shortcut->modifierFlags());
}
}  // namespace zr
