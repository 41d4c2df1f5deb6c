#pragma once
// Between the window system's bottom-left screen coordinates and top-left
// ones, against the primary screen (the first whose frame starts at 0, 0).
// Each conversion is its own inverse for one screen layout. Main thread only.

#include "CoreGraphics/CGGeometry.h"

// (x, y) -> (x, H - y), H the primary screen's height; (x, -y) without one.
CGPoint ConvertToBottomLeftCoordinateSystem(CGPoint point);
// (x, y, w, h) -> (x, maxY - y - h, w, h); unchanged without a primary screen.
CGRect ConvertToBottomLeftCoordinateSystem(CGRect rect);
