#pragma once
// What hosts a view and how it is drawn: its window's controllers and
// screen, whether its effective appearance is dark, and a bitmap snapshot.
// Main thread only.

#include <memory>

#include "AppKit/NSImage.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSView.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindowController.h"

namespace zr {

// The window's content controller; null outside a window.
std::shared_ptr<NSViewController> vc(const NSView& view);
// The window's controller; null outside a window.
std::shared_ptr<NSWindowController> wc(const NSView& view);
// The screen of the view's window; null outside a window or when the
// window is off every screen.
std::shared_ptr<NSScreen> screen(const NSView& view);
// The effective appearance matches dark (DarkAqua or its vibrant sibling).
bool isDark(const NSView& view);
// The view drawn over its bounds into a new image; null when no bitmap
// can be made (empty bounds).
std::shared_ptr<NSImage> thumbImage(NSView& view);

}  // namespace zr
