#pragma once
// A window's X11 window: made when the window is first ordered in, it
// follows the window's frame (points, bottom-left origin) in pixels on the
// root window, carries its title, level, type and decorations as window
// manager hints, shows the window's backing bitmap over the window's
// background colour (with alpha on a 32-bit visual when a compositor runs),
// and turns what the server reports (exposure, geometry, focus, pointer,
// keys, close requests) into the window's events. Main thread only.

#include <X11/Xlib.h>

#include <vector>

#include "AppKit/NSWindowPeer.h"
#include "AppKit/X11/X11Geometry.h"

class NSWindow;
class X11Display;

class X11WindowPeer : public NSWindowPeer {
public:
    X11WindowPeer(X11Display& display, NSWindow& window);
    ~X11WindowPeer() override;

    void orderIn() override;
    void orderOut() override;
    void makeKey() override;
    void frameChanged() override;
    void attributesChanged() override;
    void flush(CGRect dirty) override;
    long number() const override { return static_cast<long>(window_); }

    void handle(XEvent& ev);
    ::Window xwindow() const { return window_; }
    // The child of the root that holds this window: a window manager's frame
    // or the window itself.
    ::Window topLevel() const { return topLevel_ ? topLevel_ : window_; }
    bool isMapped() const { return mapped_; }
    bool hasAlpha() const { return depth_ == 32; }
    bool isOverrideRedirect() const { return overrideRedirect_; }

private:
    void create();
    void destroy();
    void applyHints();
    void applyState();
    void applyGeometry();
    // Shows a rectangle of backing pixels (top-left origin).
    void blit(X11Rect pixels);
    void pointerEvent(XEvent& ev);
    void keyEvent(XEvent& ev);
    void configured(XConfigureEvent& ev);
    CGFloat heightInPoints() const;

    X11Display& display_;
    NSWindow& window_ref_;
    ::Window window_ = 0;
    ::Window topLevel_ = 0;
    GC gc_ = nullptr;
    int depth_ = 0;
    Visual* visual_ = nullptr;
    // Keys held down, to tell the server's repeats from new presses.
    std::vector<unsigned> downKeys_;
    bool overrideRedirect_ = false;
    bool mapped_ = false;
    bool wantsFocus_ = false;
    X11Rect requested_;
    // Clicks counted as on the platform: same button, close in time and place.
    unsigned lastButton_ = 0;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    long clickCount_ = 0;
    // A press that moves the window (movable by background).
    bool moving_ = false;
    int moveStartRootX_ = 0, moveStartRootY_ = 0;
    // The pointer at the last event, for the movement that motion events carry.
    bool lastRootKnown_ = false;
    int lastRootX_ = 0, lastRootY_ = 0;
    CGPoint moveStartOrigin_{};
};
