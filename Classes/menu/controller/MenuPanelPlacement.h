#pragma once
// The two decisions of the status item's panel, as pure functions in the
// platform's screen coordinates (origin bottom left, y growing upwards).

#include <optional>

#include "CoreGraphics/CGGeometry.h"

class NSWindow;

// The panel's origin for a status button at `button` (screen rectangle):
// centred under it with its top edge 4 points below the button, moved left
// to end 10 points inside the right edge of `screen` when it would pass
// that; no clamp at the left edge.
CGPoint menuPanelOrigin(CGRect button, CGSize panel, std::optional<CGRect> screen);

// Whether a mouse-down closes the panel. A press on the status button's
// window (at `mouse`) is left to the button, which toggles the panel; a
// press in another application (no window) closes it; a press in one of
// this application's windows closes it unless that window is the panel.
bool mouseDownClosesPanel(std::optional<CGRect> statusButtonWindowFrame, CGPoint mouse, const NSWindow* eventWindow,
                          const NSWindow* panel);
