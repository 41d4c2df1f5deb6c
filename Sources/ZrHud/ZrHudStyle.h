#pragma once
// How a heads-up panel looks (dark or light material, or following the
// application) and the settings every panel created afterwards takes.

#include <cstdint>
#include <memory>
#include <optional>

class NSFont;

enum class ZrHudStyle : std::uint8_t {
    // Resolved against the application's appearance when a panel takes it.
    automatic = 0,
    // Vibrant dark panel, white text and accessories.
    dark = 1,
    // Vibrant light panel, black text and accessories.
    light = 2,
};

// None for 3 and above.
std::optional<ZrHudStyle> ZrHudStyleFromRawValue(std::uint8_t raw);

struct ZrHudConfig {
    ZrHudStyle style = ZrHudStyle::automatic;
    // Null: the system font of 16 points.
    std::shared_ptr<NSFont> textFont;
    // Whether dragging a panel drags the window it floats over.
    bool movable = false;
};
