#pragma once
// The main screen's scale and size, read at every call (screens come and
// go); 0 without a main screen, as in a daemon. Main thread only.

#include "CoreGraphics/CGGeometry.h"

// Backing scale factor of the main screen.
CGFloat kScreenScale();
// Width and height of the main screen's whole frame, menu bar included.
CGFloat kScreenWidth();
CGFloat kScreenHeight();
// Height of the menu bar that shows the application's main menu; 0 without
// a main menu. Needs the application object.
CGFloat kStatusBarHeight();
