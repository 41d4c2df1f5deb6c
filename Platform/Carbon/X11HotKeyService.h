#pragma once
// The hot-key service of the X server: each claim is an owner of a passive
// grab of its combination on the root window (X11KeyGrabs.h), so presses of
// registered combinations, and of nothing else, reach the dispatcher on the
// main run loop. Held keys fire once, not on every repeat. Main thread only.

#include "Carbon/HotKeyService.h"

class X11HotKeyService : public HotKeyService {
public:
    // eventHotKeyInvalidErr for a key code without a key here,
    // eventHotKeyExistsErr when another client grabs the combination,
    // eventInternalErr without a display.
    OSStatus claim(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) override;
    void release(std::uint16_t keyCode, UInt32 modifiers, std::uint64_t owner) override;
};

// The X modifier mask of Carbon modifiers (command is Mod4, option Mod1).
unsigned x11ModifiersFromCarbon(UInt32 modifiers);
