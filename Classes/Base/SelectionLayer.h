#pragma once
// The frame that list items and rows show while selected, in place of the
// system highlight: a flat BorderLayer with corner radius 15, hidden until
// the owner is selected. Main thread only.

#include <memory>

#include "AppKit/NSView.h"
#include "menu/view/BorderLayer.h"

namespace zr {
// A new frame in the default colour, its colours applied under the
// application's appearance; it follows theme changes by itself.
std::shared_ptr<BorderLayer> makeSelectionLayer();
// Makes the view layer-backed, puts the frame on its layer and rounds the
// view with the frame's radius (continuous corners).
void attachSelectionLayer(NSView& view, const std::shared_ptr<BorderLayer>& layer);
// The frame covers `bounds`, without implicit animation.
void fitSelectionLayer(CALayer& layer, CGRect bounds);
}  // namespace zr
