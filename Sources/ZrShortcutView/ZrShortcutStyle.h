#pragma once
// The colour scheme of a shortcut recorder's icons.

#include <cstdint>

enum class ZrShortcutStyle : std::uint8_t {
    automatic = 0,  // white under a dark appearance, black otherwise
    light = 1,      // black icons
    dark = 2,       // white icons
};
