#pragma once
// A window whose title bar is see-through and buttonless and whose
// background is clear, dragged by its background. Main thread only.

#include <memory>

#include "AppKit/NSWindow.h"

namespace zr {

std::shared_ptr<NSWindow> clearBackground(CGRect contentRect, NSWindowStyleMask styleMask);

}  // namespace zr
