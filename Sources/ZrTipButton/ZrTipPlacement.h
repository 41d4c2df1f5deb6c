#pragma once
// Where a tip window goes: under the button, at the pointer's x, kept 5
// points inside the screen's left and right edges.

#include "CoreGraphics/CGGeometry.h"

namespace zr {
// `x` and `y` are the tip's origin in screen coordinates before clamping;
// the answer keeps a tip of `tipWidth` inside `screenFrame` horizontally.
CGPoint clampTipOrigin(CGPoint origin, CGFloat tipWidth, CGRect screenFrame);
}  // namespace zr
