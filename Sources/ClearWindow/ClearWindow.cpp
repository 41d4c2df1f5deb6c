/*
 * Creates a buffered window, with its device deferred until it is shown, and strips the title bar
 * and backdrop.
 */
#include "ClearWindow/ClearWindow.h"

#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"

namespace zr {

std::shared_ptr<NSWindow> clearBackground(CGRect contentRect, NSWindowStyleMask styleMask) {
    auto window = NSWindow::create(contentRect, styleMask, NSBackingStoreType::buffered, true);
    window->setTitlebarAppearsTransparent(true);
    window->setTitleVisibility(NSWindowTitleVisibility::hidden);
    // A window without some of the buttons simply skips them.
    for (auto kind : {NSWindowButton::miniaturizeButton, NSWindowButton::closeButton, NSWindowButton::zoomButton})
        if (auto button = window->standardWindowButton(kind)) button->setHidden(true);
    window->setBackgroundColor(NSColor::clearColor());
    // The clear colour needs this too: an opaque window is treated as covering everything behind
    // it.
    window->setOpaque(false);
    // Dragging by the background stands in for the hidden title bar.
    window->setMovableByWindowBackground(true);
    return window;
}

}  // namespace zr
