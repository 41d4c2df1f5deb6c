#pragma once
// A window's X11 window: made when the window is first ordered in, it
// follows the window's frame (points, bottom-left origin) in pixels on the
// root window, carries the hints that X11WindowPolicy decides, shows the
// window's backing bitmap over the window's background colour (with alpha
// on a 32-bit visual while a compositor runs, made again with the other
// visual when one comes or goes; without one, a see-through window is
// shaped to the pixels it draws), and turns what the server reports
// (exposure, geometry, focus, pointer, keys, close requests, iconic state)
// into the window's events. Main thread only.

#include <X11/Xlib.h>
#include <cairo.h>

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
    bool miniaturize() override;
    bool setFullScreen(bool on) override;

    NSWindow& nsWindow() const { return window_ref_; }
    // A compositor came or went: windows that want alpha get the visual
    // that now shows it.
    void compositorChanged();
    // Keeps the window's catcher of presses (see below) right under it.
    void stackInputCatcher();

    void handle(XEvent& ev);
    ::Window xwindow() const { return window_; }
    // The child of the root that holds this window: a window manager's frame
    // or the window itself.
    ::Window topLevel() const { return topLevel_ ? topLevel_ : window_; }
    // Whether the program shows the window (a map asked for, whether or not
    // the server has shown it yet).
    bool isShown() const { return shown_; }
    // A window manager took the screen: a map that went to the one before
    // it, which ended without carrying it out, is asked for again.
    void windowManagerChanged();
    bool hasAlpha() const { return depth_ == 32; }
    bool isOverrideRedirect() const { return overrideRedirect_; }

private:
    void create();
    void destroy();
    // Not opaque, or on a background that is not: what is behind shows.
    bool seeThrough() const;
    bool wantsAlpha();
    // Shapes a window without alpha to where `pixels` (the composed
    // rectangle at `px`) are not clear.
    void shapeFromAlpha(cairo_surface_t* pixels, X11Rect px);
    void unshape();
    // Without alpha a see-through window flattens what is behind its
    // pixels: of our own windows, its children ordered below it, drawn
    // into its composite, and shown again through it when they change.
    bool flattensChildrenBelow() const;
    void composeChildrenBelow(cairo_t* cr, X11Rect px);
    void showThroughParent(X11Rect px);
    // A press at a frameless window's edge that the window manager takes
    // over as a resize; true when handed.
    bool resizeFromEdge(int x, int y, int rootX, int rootY);
    // Whether a press here moves the window (title area or background).
    bool pressMovesWindow(CGPoint where) const;
    // Takes the keyboard focus itself (a window the program places), noting
    // the window that had it.
    void takeFocus();
    void giveFocusBack();
    void applyHints();
    void applyState();
    void applyGeometry();
    // Shows a rectangle of backing pixels (top-left origin).
    void blit(X11Rect pixels);
    void pointerEvent(XEvent& ev);
    void keyEvent(XEvent& ev);
    void configured(XConfigureEvent& ev);
    // The window manager iconified the window or showed it again.
    void iconicStateChanged();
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
    // Asked to be shown, and shown as the server last said (MapNotify).
    bool shown_ = false;
    bool mapped_ = false;
    bool wantsFocus_ = false;
    // The window (ours or another client's) that had the focus when this
    // one took it.
    ::Window focusBefore_ = None;
    bool fullScreen_ = false;
    // Made again while iconified (for another visual): mapped as an icon
    // until the window manager says which state it holds.
    bool mapIconic_ = false;
    // The size (pixels) the program gave the window; one that is not
    // resizable is held to it, whatever size a window manager gave it
    // for full screen.
    long ownWidth_ = 0, ownHeight_ = 0;
    // The window's shape (1 where it shows) while shaped; None otherwise.
    Pixmap shapeMask_ = 0;
    // A shape takes the pointer's input with it: a shaped window of ours
    // that takes mouse events has an input-only window of its size right
    // under it, so that presses on its clear parts still reach it.
    ::Window inputCatcher_ = 0;
    long shapeWidth_ = 0, shapeHeight_ = 0;
    X11Rect requested_;
    // Clicks counted as on the platform: same button, close in time and place.
    unsigned lastButton_ = 0;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    long clickCount_ = 0;
    // A press that moves the window: by ourselves (moving_), or by the
    // window manager once the pointer goes far enough (pendingDrag_).
    bool moving_ = false;
    bool pendingDrag_ = false;
    int moveStartRootX_ = 0, moveStartRootY_ = 0;
    // The pointer at the last event, for the movement that motion events carry.
    bool lastRootKnown_ = false;
    int lastRootX_ = 0, lastRootY_ = 0;
    CGPoint moveStartOrigin_{};
};
