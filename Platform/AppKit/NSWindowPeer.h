#pragma once
// The window system's side of a window. A window runs headless until the
// window system (when the application is connected to a display) gives it a
// peer as it is first ordered in; from then on the window tells its peer
// what changed and the peer shows it. Main thread only.

#include <functional>
#include <memory>

#include "CoreGraphics/CGGeometry.h"

class NSWindow;

class NSWindowPeer {
public:
    virtual ~NSWindowPeer() = default;
    // The window was ordered in (front of its level) or out.
    virtual void orderIn() = 0;
    virtual void orderOut() = 0;
    // The window asks to become the key window.
    virtual void makeKey() = 0;
    // The program moved or sized the window.
    virtual void frameChanged() = 0;
    // Title, level, style, opacity, background, shadow or parenthood changed.
    virtual void attributesChanged() = 0;
    // A rectangle of window coordinates of the backing bitmap was redrawn.
    virtual void flush(CGRect dirty) = 0;
    // The window system's number for the window.
    virtual long number() const = 0;
    // Asks the window system to iconify the window; false when it cannot
    // (nobody there to restore it), so the window stays as it is.
    virtual bool miniaturize() { return false; }
    // Asks the window system to show the window full screen or to end it;
    // false when the window must size itself.
    virtual bool setFullScreen(bool) { return false; }

    // Made by the window system for a window that is ordered in; null keeps
    // the window headless. Installed while connected to a display.
    using Factory = std::function<std::unique_ptr<NSWindowPeer>(NSWindow& window)>;
    static void setFactory(Factory factory);
    static std::unique_ptr<NSWindowPeer> make(NSWindow& window);
};
