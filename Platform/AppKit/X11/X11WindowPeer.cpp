#include "AppKit/X11/X11WindowPeer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSPanel.h"
#include "AppKit/X11/X11Display.h"
#include "AppKit/X11/X11KeyCodes.h"
#include "AppKit/X11/X11WindowPolicy.h"
#include "Dispatch/DispatchQueue.h"

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                            KeyReleaseMask | PropertyChangeMask;
// Presses count as one click sequence within this time and distance.
constexpr Time kDoubleClickMillis = 500;
constexpr int kDoubleClickPixels = 4;
// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr long kMotifDecorationsFlag = 1L << 1;
// How far (pixels) the pointer goes with the button held before a press on
// a window's title area or background becomes a move.
constexpr int kDragThresholdPixels = 3;
// How close to its edge (points) a press resizes a window without a frame.
constexpr double kResizeEdgePoints = 4;

void setAtoms(Display* dpy, ::Window w, Atom property, const std::vector<Atom>& atoms) {
    XChangeProperty(dpy, w, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

std::shared_ptr<NSWindow> strongWindow(NSWindow& window) { return window.self<NSWindow>(); }

}  // namespace

X11WindowPeer::X11WindowPeer(X11Display& display, NSWindow& window) : display_(display), window_ref_(window) {}

X11WindowPeer::~X11WindowPeer() { destroy(); }

CGFloat X11WindowPeer::heightInPoints() const { return window_ref_.frame().size.height; }

void X11WindowPeer::create() {
    Display* dpy = display_.display();
    overrideRedirect_ = X11WindowPolicy::placedByProgram(window_ref_);
    bool alpha = wantsAlpha();
    window_ref_.setBackingScaleFactor(display_.scale());
    requested_ = display_.geometry().pixelsFromPoints(window_ref_.frame());
    ownWidth_ = requested_.width, ownHeight_ = requested_.height;

    XSetWindowAttributes a{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWOverrideRedirect | CWEventMask;
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.override_redirect = overrideRedirect_ ? True : False;
    a.event_mask = kEventMask;
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    if (alpha) {
        visual = display_.argbVisual();
        depth = 32;
        a.colormap = display_.argbColormap();
        mask |= CWColormap;
    }
    window_ = XCreateWindow(dpy, display_.root(), static_cast<int>(requested_.x), static_cast<int>(requested_.y),
                            static_cast<unsigned>(requested_.width), static_cast<unsigned>(requested_.height), 0, depth,
                            InputOutput, visual, mask, &a);
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, window_, &attrs);
    depth_ = attrs.depth;
    visual_ = attrs.visual;
    gc_ = XCreateGC(dpy, window_, 0, nullptr);

    Atom protocols[] = {display_.atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(dpy, window_, protocols, 1);
    long pid = getpid();
    XChangeProperty(dpy, window_, display_.atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    std::string name = program_invocation_short_name;
    XClassHint hint{name.data(), name.data()};
    XSetClassHint(dpy, window_, &hint);
    display_.addPeer(window_, this);
    applyHints();
    applyState();
}

bool X11WindowPeer::seeThrough() const {
    if (!window_ref_.isOpaque()) return true;
    // A clear background asks for what is behind as much as the flag does.
    auto bg = window_ref_.backgroundColor();
    CGColor c{};
    window_ref_.effectiveAppearance()->performAsCurrentDrawingAppearance([&] { c = bg ? bg->CGColor() : CGColor{}; });
    return c.alpha < 1;
}

bool X11WindowPeer::wantsAlpha() { return seeThrough() && display_.argbVisual() && display_.hasCompositor(); }

void X11WindowPeer::destroy() {
    if (!window_) return;
    display_.removePeer(window_);
    if (gc_) XFreeGC(display_.display(), gc_);
    if (shapeMask_) XFreePixmap(display_.display(), shapeMask_);
    shapeMask_ = 0;
    if (inputCatcher_) {
        display_.removePeer(inputCatcher_);
        XDestroyWindow(display_.display(), inputCatcher_);
        inputCatcher_ = 0;
    }
    topLevel_ = 0;
    XDestroyWindow(display_.display(), window_);
    display_.flush();
    gc_ = nullptr;
    window_ = 0;
    shown_ = mapped_ = false;
}

void X11WindowPeer::applyHints() {
    Display* dpy = display_.display();
    const NSWindow& w = window_ref_;
    // Title, in UTF-8 for window managers and in the legacy property.
    const std::string& title = w.title();
    XChangeProperty(dpy, window_, display_.atom("_NET_WM_NAME"), display_.atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XChangeProperty(dpy, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));

    XSizeHints size{};
    size.flags = USPosition | PPosition | PSize;
    size.x = static_cast<int>(requested_.x);
    size.y = static_cast<int>(requested_.y);
    size.width = static_cast<int>(requested_.width);
    size.height = static_cast<int>(requested_.height);
    if (!(w.styleMask() & NSWindowStyleMaskResizable)) {
        if (!fullScreen_) {
            size.flags |= PMinSize | PMaxSize;
            size.min_width = size.max_width = static_cast<int>(ownWidth_);
            size.min_height = size.max_height = static_cast<int>(ownHeight_);
        }
    } else if (w.minSize().width > 0 || w.minSize().height > 0) {
        size.flags |= PMinSize;
        X11Rect min = display_.geometry().pixelsFromPoints({{0, 0}, w.minSize()});
        size.min_width = static_cast<int>(min.width);
        size.min_height = static_cast<int>(min.height);
    }
    XSetWMNormalHints(dpy, window_, &size);

    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    wm.input = w.canBecomeKeyWindow() ? True : False;
    wm.initial_state = mapIconic_ ? IconicState : NormalState;
    XSetWMHints(dpy, window_, &wm);

    long motif[5] = {kMotifDecorationsFlag, 0, X11WindowPolicy::decorated(w) ? 1L : 0L, 0, 0};
    Atom motifAtom = display_.atom("_MOTIF_WM_HINTS");
    XChangeProperty(dpy, window_, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);

    setAtoms(dpy, window_, display_.atom("_NET_WM_WINDOW_TYPE"), {display_.atom(X11WindowPolicy::windowType(w))});

    // A managed child stays over its managed parent by the window manager's
    // rule for transients; the program stacks its own windows itself (a
    // transient placed below its parent would be lifted above it).
    auto parent = w.parentWindow();
    auto* parentPeer = parent ? dynamic_cast<X11WindowPeer*>(parent->peer()) : nullptr;
    if (parentPeer && parentPeer->window_ && !overrideRedirect_ && !parentPeer->overrideRedirect_)
        XSetTransientForHint(dpy, window_, parentPeer->window_);
    else
        XDeleteProperty(dpy, window_, XA_WM_TRANSIENT_FOR);

    // A window that ignores the mouse lets the pointer through to what is
    // behind it.
    if (w.ignoresMouseEvents())
        XShapeCombineRectangles(dpy, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(dpy, window_, ShapeInput, 0, 0, None, ShapeSet);

    // Compositors that draw shadows leave out windows that say so.
    Atom shadow = display_.atom("_COMPTON_SHADOW");
    if (w.hasShadow()) {
        XDeleteProperty(dpy, window_, shadow);
    } else {
        long none = 0;
        XChangeProperty(dpy, window_, shadow, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&none),
                        1);
    }
}

void X11WindowPeer::applyState() {
    Display* dpy = display_.display();
    const NSWindow& w = window_ref_;
    auto policy = NSApp()->activationPolicy();
    bool skip = policy != NSApplicationActivationPolicy::regular || dynamic_cast<const NSPanel*>(&w) ||
                w.parentWindow() != nullptr;
    bool above = w.level() > NSNormalWindowLevel;
    struct Wanted {
        const char* name;
        bool on;
    } wanted[] = {{"_NET_WM_STATE_ABOVE", above},
                  {"_NET_WM_STATE_SKIP_TASKBAR", skip},
                  {"_NET_WM_STATE_SKIP_PAGER", skip},
                  {"_NET_WM_STATE_FULLSCREEN", fullScreen_}};
    if (shown_ && display_.hasWindowManager()) {
        // Once mapped, the window manager owns the property: ask it.
        for (auto& s : wanted) X11WindowPolicy::requestState(display_, window_, s.name, s.on);
        return;
    }
    std::vector<Atom> states;
    for (auto& s : wanted)
        if (s.on) states.push_back(display_.atom(s.name));
    setAtoms(dpy, window_, display_.atom("_NET_WM_STATE"), states);
}

void X11WindowPeer::attributesChanged() {
    if (!window_) return;
    if (wantsAlpha() != hasAlpha()) {
        compositorChanged();
        return;
    }
    if (!seeThrough() && shapeMask_) unshape();
    bool wantsOverride = X11WindowPolicy::placedByProgram(window_ref_);
    if (wantsOverride != overrideRedirect_) {
        // Override-redirect can only change while unmapped.
        bool wasShown = shown_;
        if (wasShown) XUnmapWindow(display_.display(), window_);
        XSetWindowAttributes a{};
        a.override_redirect = wantsOverride ? True : False;
        XChangeWindowAttributes(display_.display(), window_, CWOverrideRedirect, &a);
        overrideRedirect_ = wantsOverride;
        if (wasShown) XMapWindow(display_.display(), window_);
    }
    applyHints();
    applyState();
    if (shown_) display_.restack();
    display_.flush();
}

void X11WindowPeer::compositorChanged() {
    if (!window_ || wantsAlpha() == hasAlpha()) return;
    // The visual of a window is fixed: the window is made again.
    bool wasShown = shown_;
    destroy();
    // An iconified window comes back iconified: the new window asks the
    // window manager for that state as it is mapped.
    mapIconic_ = wasShown && window_ref_.isMiniaturized();
    create();
    if (!wasShown) return;
    if (mapIconic_) {
        shown_ = true;
        // Without a window manager a map would show it: the next one maps it.
        if (display_.hasWindowManager()) XMapWindow(display_.display(), window_);
        display_.flush();
        return;
    }
    orderIn();
    if (window_ref_.isKeyWindow()) makeKey();
}

bool X11WindowPeer::miniaturize() {
    if (!window_ || !shown_ || overrideRedirect_ || !display_.hasWindowManager()) return false;
    XIconifyWindow(display_.display(), window_, display_.screenNumber());
    display_.flush();
    return true;
}

bool X11WindowPeer::setFullScreen(bool on) {
    if (!window_ || overrideRedirect_ || !display_.hasWindowManager()) return false;
    fullScreen_ = on;
    // The size limits go while the window manager fills the screen with the
    // window and come back, at the window's own size, when it restores it.
    applyHints();
    applyState();
    display_.flush();
    return true;
}

void X11WindowPeer::orderIn() {
    if (!window_) create();
    if (mapIconic_) {
        // Shown by the program: not as an icon.
        mapIconic_ = false;
        applyHints();
    }
    const bool wasShown = shown_;
    // Shown once the server says so: until then (a map that a window manager
    // lost) it is asked for again.
    if (!shown_ || !mapped_) {
        XMapWindow(display_.display(), window_);
        if (inputCatcher_) XMapWindow(display_.display(), inputCatcher_);
        shown_ = true;
    }
    display_.restack();
    // A parent that flattens it may have drawn since this window last
    // showed, and a window it covers gets no exposure to show itself by.
    if (!wasShown) showThroughParent({0, 0, requested_.width, requested_.height});
    display_.flush();
}

void X11WindowPeer::orderOut() {
    if (!window_ || !shown_) return;
    // Given back before the window goes, so that the server never reverts
    // the focus to the root for a window manager to take.
    giveFocusBack();
    // Withdrawn, as the window manager expects, not just unmapped.
    XWithdrawWindow(display_.display(), window_, display_.screenNumber());
    if (inputCatcher_) XUnmapWindow(display_.display(), inputCatcher_);
    shown_ = false;
    wantsFocus_ = false;
    moving_ = false;
    mapIconic_ = false;
    // Gone from what a parent that flattens it shows, too.
    showThroughParent({0, 0, requested_.width, requested_.height});
    display_.flush();
}

void X11WindowPeer::windowManagerChanged() {
    // The program places override-redirect windows itself; an iconified
    // window stays so.
    if (!window_ || !shown_ || mapped_ || overrideRedirect_) return;
    // One made again while iconified is not one yet: its map (as an icon)
    // may have gone to a window manager that left.
    if (window_ref_.isMiniaturized() && !mapIconic_) return;
    XMapWindow(display_.display(), window_);
    display_.flush();
}

void X11WindowPeer::makeKey() {
    if (!window_) return;
    Display* dpy = display_.display();
    if (display_.hasWindowManager() && !overrideRedirect_) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = display_.atom("_NET_ACTIVE_WINDOW");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = static_cast<long>(display_.lastTime());
        XSendEvent(dpy, display_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(dpy, window_, &attrs) && attrs.map_state == IsViewable)
            takeFocus();
        else
            wantsFocus_ = true;  // when the map arrives
    }
    display_.flush();
}

void X11WindowPeer::takeFocus() {
    Display* dpy = display_.display();
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // The window that had the keyboard, another client's or one of ours,
    // gets it back when this window goes: no window manager gives it back
    // to a window that it did not take it from.
    if (focus != None && focus != PointerRoot && focus != display_.root() && display_.peerFor(focus) != this)
        focusBefore_ = focus;
    XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
}

void X11WindowPeer::giveFocusBack() {
    ::Window before = focusBefore_;
    focusBefore_ = None;
    if (!before) return;
    Display* dpy = display_.display();
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // Only while the keyboard is still ours: a click elsewhere gave it away.
    if (focus != window_) return;
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, before, &a) && a.map_state == IsViewable)
        XSetInputFocus(dpy, before, RevertToParent, CurrentTime);
}

void X11WindowPeer::frameChanged() {
    if (!window_) return;
    X11Rect px = display_.geometry().pixelsFromPoints(window_ref_.frame());
    ownWidth_ = px.width, ownHeight_ = px.height;
    if (px == requested_) return;
    requested_ = px;
    XMoveResizeWindow(display_.display(), window_, static_cast<int>(px.x), static_cast<int>(px.y),
                      static_cast<unsigned>(px.width), static_cast<unsigned>(px.height));
    if (inputCatcher_)
        XMoveResizeWindow(display_.display(), inputCatcher_, static_cast<int>(px.x), static_cast<int>(px.y),
                          static_cast<unsigned>(px.width), static_cast<unsigned>(px.height));
    applyHints();
    display_.flush();
}

void X11WindowPeer::flush(CGRect dirty) {
    if (!window_ || !shown_) return;
    const auto& backing = window_ref_.backingContext();
    if (!backing) return;
    blit(display_.geometry().bitmapPixelsFromWindowPoints(dirty, heightInPoints(),
                                                          static_cast<long>(backing->width()),
                                                          static_cast<long>(backing->height())));
}

void X11WindowPeer::blit(X11Rect px) {
    const auto& backing = window_ref_.backingContext();
    if (!backing || px.width <= 0 || px.height <= 0) return;
    // A shape made anew (first shown, or sized again) is made from all the
    // window draws, not from the part drawn last: what a shape leaves out
    // is never exposed, so never shown again.
    if (!hasAlpha() && seeThrough() &&
        (!shapeMask_ || shapeWidth_ != requested_.width || shapeHeight_ != requested_.height)) {
        X11Rect all{0, 0, std::min(requested_.width, static_cast<long>(backing->width())),
                    std::min(requested_.height, static_cast<long>(backing->height()))};
        if (all.width > 0 && all.height > 0) px = all;
    }
    cairo_surface_t* source = backing->surface();
    cairo_surface_flush(source);
    int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);

    CGColor under{}, background{};
    auto appearance = window_ref_.effectiveAppearance();
    auto bg = window_ref_.backgroundColor();
    appearance->performAsCurrentDrawingAppearance([&] { background = bg ? bg->CGColor() : CGColor{0, 0, 0, 0}; });
    // What shows through a window that cannot be see-through belongs with
    // its content: a dark panel in a light session stands on a dark ground.
    const auto& content = window_ref_.contentView();
    (content ? content->effectiveAppearance() : appearance)->performAsCurrentDrawingAppearance([&] {
        under = NSColor::windowBackgroundColor()->CGColor();
    });
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, source, -static_cast<double>(px.x), -static_cast<double>(px.y));
    cairo_paint(cr);
    if (!hasAlpha()) {
        // Without alpha a window that is not opaque shows only where it
        // draws, and there stands on the standard background.
        cairo_surface_flush(out);
        if (seeThrough()) shapeFromAlpha(out, px);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
        composeChildrenBelow(cr, px);
        cairo_set_source_rgb(cr, under.red, under.green, under.blue);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(out);

    XImage* image = XCreateImage(display_.display(), visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(out)),
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32,
                                 cairo_image_surface_get_stride(out));
    if (image) {
        // Cairo's pixels are in this machine's byte order; Xlib swaps for
        // a server of the other order.
        image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;
        XPutImage(display_.display(), window_, gc_, image, 0, 0, static_cast<int>(px.x), static_cast<int>(px.y),
                  static_cast<unsigned>(w), static_cast<unsigned>(h));
        image->data = nullptr;  // cairo owns the pixels
        XDestroyImage(image);
    }
    cairo_surface_destroy(out);
    showThroughParent(px);
    display_.flush();
}

bool X11WindowPeer::flattensChildrenBelow() const { return window_ && shown_ && !hasAlpha() && seeThrough(); }

void X11WindowPeer::composeChildrenBelow(cairo_t* cr, X11Rect px) {
    // Where this window draws it covers its children below it on the
    // screen; what they draw there (a box lit under a tile) shows through
    // its pixels as a compositor would show it. The topmost goes first:
    // each one after it goes under those before.
    auto children = window_ref_.childWindows();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const auto& child = *it;
        auto* peer = dynamic_cast<X11WindowPeer*>(child->peer());
        if (child->childPlacement() != NSWindowOrderingMode::below || !child->isVisible() || !peer || !peer->shown_)
            continue;
        const auto& backing = child->backingContext();
        if (!backing) continue;
        double dx = static_cast<double>(peer->requested_.x - requested_.x - px.x);
        double dy = static_cast<double>(peer->requested_.y - requested_.y - px.y);
        double w = static_cast<double>(backing->width()), h = static_cast<double>(backing->height());
        CGColor background{};
        auto bg = child->backgroundColor();
        child->effectiveAppearance()->performAsCurrentDrawingAppearance(
            [&] { background = bg ? bg->CGColor() : CGColor{0, 0, 0, 0}; });
        cairo_surface_t* source = backing->surface();
        cairo_surface_flush(source);
        cairo_save(cr);
        cairo_rectangle(cr, dx, dy, w, h);
        cairo_clip(cr);
        cairo_push_group(cr);
        cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, source, dx, dy);
        cairo_paint(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void X11WindowPeer::showThroughParent(X11Rect px) {
    auto parent = window_ref_.parentWindow();
    if (!parent || window_ref_.childPlacement() != NSWindowOrderingMode::below) return;
    auto* peer = dynamic_cast<X11WindowPeer*>(parent->peer());
    if (!peer || !peer->flattensChildrenBelow()) return;
    // The same pixels of the screen in the parent's own.
    long x0 = std::max(0L, px.x + requested_.x - peer->requested_.x);
    long y0 = std::max(0L, px.y + requested_.y - peer->requested_.y);
    long x1 = std::min(peer->requested_.width, px.x + px.width + requested_.x - peer->requested_.x);
    long y1 = std::min(peer->requested_.height, px.y + px.height + requested_.y - peer->requested_.y);
    if (x1 > x0 && y1 > y0) peer->blit({x0, y0, x1 - x0, y1 - y0});
}

void X11WindowPeer::shapeFromAlpha(cairo_surface_t* pixels, X11Rect px) {
    Display* dpy = display_.display();
    long width = requested_.width, height = requested_.height;
    if (!shapeMask_ || shapeWidth_ != width || shapeHeight_ != height) {
        if (shapeMask_) XFreePixmap(dpy, shapeMask_);
        shapeMask_ = XCreatePixmap(dpy, window_, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
        shapeWidth_ = width, shapeHeight_ = height;
        GC clear = XCreateGC(dpy, shapeMask_, 0, nullptr);
        XSetForeground(dpy, clear, 0);
        XFillRectangle(dpy, shapeMask_, clear, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(dpy, clear);
    }
    int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    int stride = cairo_image_surface_get_stride(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    int bytesPerLine = (w + 7) / 8;
    std::vector<char> bits(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        char* out = bits.data() + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        for (int x = 0; x < w; ++x)
            if (row[x] >> 24) out[x / 8] = static_cast<char>(out[x / 8] | (1 << (x % 8)));
    }
    XImage* image = XCreateImage(dpy, visual_, 1, XYBitmap, 0, bits.data(), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 8, bytesPerLine);
    if (!image) return;
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    // A bitmap is drawn with the foreground for its ones.
    XGCValues values{};
    values.foreground = 1;
    values.background = 0;
    GC gc = XCreateGC(dpy, shapeMask_, GCForeground | GCBackground, &values);
    XPutImage(dpy, shapeMask_, gc, image, 0, 0, static_cast<int>(px.x), static_cast<int>(px.y), static_cast<unsigned>(w),
              static_cast<unsigned>(h));
    XFreeGC(dpy, gc);
    image->data = nullptr;  // the vector owns the bits
    XDestroyImage(image);
    XShapeCombineMask(dpy, window_, ShapeBounding, 0, 0, shapeMask_, ShapeSet);
    if (!inputCatcher_ && overrideRedirect_ && !window_ref_.ignoresMouseEvents()) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
        inputCatcher_ = XCreateWindow(dpy, display_.root(), static_cast<int>(requested_.x),
                                      static_cast<int>(requested_.y), static_cast<unsigned>(requested_.width),
                                      static_cast<unsigned>(requested_.height), 0, 0, InputOnly, CopyFromParent,
                                      CWOverrideRedirect | CWEventMask, &a);
        display_.addPeer(inputCatcher_, this);
        if (shown_) {
            XMapWindow(dpy, inputCatcher_);
            stackInputCatcher();
        }
    }
}

void X11WindowPeer::stackInputCatcher() {
    if (!inputCatcher_ || !shown_) return;
    XWindowChanges changes{};
    changes.sibling = window_;
    changes.stack_mode = Below;
    XConfigureWindow(display_.display(), inputCatcher_, CWSibling | CWStackMode, &changes);
}

void X11WindowPeer::unshape() {
    XShapeCombineMask(display_.display(), window_, ShapeBounding, 0, 0, None, ShapeSet);
    XFreePixmap(display_.display(), shapeMask_);
    shapeMask_ = 0;
    if (inputCatcher_) {
        display_.removePeer(inputCatcher_);
        XDestroyWindow(display_.display(), inputCatcher_);
        inputCatcher_ = 0;
    }
}

// --- events from the server

void X11WindowPeer::handle(XEvent& ev) {
    auto keep = strongWindow(window_ref_);
    if (!keep) return;
    switch (ev.type) {
        case Expose: {
            X11Rect px{ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height};
            if (window_ref_.backingContext())
                blit(px);
            else
                window_ref_.display();
            break;
        }
        case ConfigureNotify: configured(ev.xconfigure); break;
        case MapNotify:
            mapped_ = true;
            if (wantsFocus_) {
                wantsFocus_ = false;
                takeFocus();
                display_.flush();
            }
            break;
        case UnmapNotify: mapped_ = false; break;
        case PropertyNotify:
            if (ev.xproperty.atom == display_.atom("WM_STATE")) iconicStateChanged();
            break;
        case ReparentNotify: {
            topLevel_ = 0;
            ::Window w = ev.xreparent.parent;
            while (w != display_.root() && w != 0) {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned n = 0;
                if (!XQueryTree(display_.display(), w, &root, &parent, &children, &n)) break;
                if (children) XFree(children);
                if (parent == display_.root()) {
                    topLevel_ = w;
                    break;
                }
                w = parent;
            }
            break;
        }
        case FocusIn:
            if (ev.xfocus.detail == NotifyPointer || ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
                break;
            if (window_ref_.canBecomeKeyWindow()) window_ref_.setKeyWindow(true);
            NSApp()->setActiveFromWindowSystem(true);
            break;
        case FocusOut: {
            if (ev.xfocus.detail == NotifyPointer || ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab)
                break;
            window_ref_.setKeyWindow(false);
            // The focus may be moving to another of our windows: decide once
            // the server has said where it went.
            X11Display* display = &display_;
            DispatchQueue::main()->async([display] {
                if (X11Display::current() != display) return;
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(display->display(), &focus, &revert);
                if (!display->peerFor(focus)) NSApp()->setActiveFromWindowSystem(false);
            });
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == display_.atom("WM_PROTOCOLS") &&
                static_cast<Atom>(ev.xclient.data.l[0]) == display_.atom("WM_DELETE_WINDOW"))
                window_ref_.performClose();
            break;
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify:
        case EnterNotify:
        case LeaveNotify: pointerEvent(ev); break;
        case KeyPress:
        case KeyRelease: keyEvent(ev); break;
        default: break;
    }
}

void X11WindowPeer::iconicStateChanged() {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    Atom wmState = display_.atom("WM_STATE");
    long state = -1;
    if (XGetWindowProperty(display_.display(), window_, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    // The window manager holds the state from here on.
    if (state == IconicState || state == NormalState) mapIconic_ = false;
    if (state == IconicState)
        window_ref_.setMiniaturizedFromWindowSystem(true);
    else if (state == NormalState)
        window_ref_.setMiniaturizedFromWindowSystem(false);
}

void X11WindowPeer::configured(XConfigureEvent& ev) {
    int x = ev.x, y = ev.y;
    // A real event from a reparenting window manager is relative to its
    // frame; synthetic ones (and those without a frame) are root-relative.
    if (!ev.send_event && topLevel_) {
        ::Window child = 0;
        XTranslateCoordinates(display_.display(), window_, display_.root(), 0, 0, &x, &y, &child);
    }
    X11Rect px{x, y, ev.width, ev.height};
    requested_ = px;
    window_ref_.setFrameFromWindowSystem(display_.geometry().pointsFromPixels(px));
}

void X11WindowPeer::pointerEvent(XEvent& ev) {
    auto window = strongWindow(window_ref_);
    if (!NSApp()->acceptsInputForWindow(&window_ref_)) return;
    const X11Geometry& g = display_.geometry();
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned state = 0;
    Time time = 0;
    switch (ev.type) {
        case ButtonPress:
        case ButtonRelease:
            x = ev.xbutton.x, y = ev.xbutton.y, rootX = ev.xbutton.x_root, rootY = ev.xbutton.y_root;
            state = ev.xbutton.state, time = ev.xbutton.time;
            break;
        case MotionNotify:
            x = ev.xmotion.x, y = ev.xmotion.y, rootX = ev.xmotion.x_root, rootY = ev.xmotion.y_root;
            state = ev.xmotion.state, time = ev.xmotion.time;
            break;
        default:
            if (ev.xcrossing.mode != NotifyNormal || ev.xcrossing.detail == NotifyInferior) return;
            x = ev.xcrossing.x, y = ev.xcrossing.y, rootX = ev.xcrossing.x_root, rootY = ev.xcrossing.y_root;
            state = ev.xcrossing.state, time = ev.xcrossing.time;
            break;
    }
    CGPoint where = g.windowPointFromPixel(x, y, heightInPoints());
    NSEventModifierFlags flags = modifierFlagsFromX11State(state);
    double timestamp = static_cast<double>(time) / 1000.0;

    if (ev.type == MotionNotify && pendingDrag_ && (state & Button1Mask)) {
        if (std::abs(rootX - moveStartRootX_) <= kDragThresholdPixels &&
            std::abs(rootY - moveStartRootY_) <= kDragThresholdPixels)
            return;
        pendingDrag_ = false;
        // The window manager takes the pointer from here: the press ends
        // for the views.
        NSEvent::setPressedMouseButtons(NSEvent::pressedMouseButtons() & ~1UL);
        window_ref_.deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseUp, where, flags, timestamp, window, 1));
        X11WindowPolicy::beginDrag(display_, window_, X11WindowPolicy::Drag::move, moveStartRootX_, moveStartRootY_,
                                   1);
        return;
    }
    if (ev.type == MotionNotify && moving_) {
        double dx = (rootX - moveStartRootX_) / g.scale(), dy = (rootY - moveStartRootY_) / g.scale();
        window_ref_.setFrameOrigin({moveStartOrigin_.x + dx, moveStartOrigin_.y - dy});
        lastRootX_ = rootX, lastRootY_ = rootY;
        return;
    }

    std::shared_ptr<NSEvent> event;
    if (ev.type == ButtonPress || ev.type == ButtonRelease) {
        unsigned button = ev.xbutton.button;
        bool press = ev.type == ButtonPress;
        if (button >= 4 && button <= 7) {
            if (!press) return;
            CGFloat dx = button == 6 ? 1 : button == 7 ? -1 : 0;
            CGFloat dy = button == 4 ? 1 : button == 5 ? -1 : 0;
            event = NSEvent::scrollEvent(where, dx, dy, false, flags, timestamp, window);
        } else {
            NSEventType type = button == 1   ? (press ? NSEventType::leftMouseDown : NSEventType::leftMouseUp)
                               : button == 3 ? (press ? NSEventType::rightMouseDown : NSEventType::rightMouseUp)
                                             : (press ? NSEventType::otherMouseDown : NSEventType::otherMouseUp);
            unsigned long bit = button == 1 ? 1 : button == 3 ? 2 : 4;
            if (press) {
                bool again = button == lastButton_ && time - lastPressTime_ <= kDoubleClickMillis &&
                             std::abs(x - lastPressX_) <= kDoubleClickPixels &&
                             std::abs(y - lastPressY_) <= kDoubleClickPixels;
                clickCount_ = again ? clickCount_ + 1 : 1;
                lastButton_ = button;
                lastPressTime_ = time;
                lastPressX_ = x, lastPressY_ = y;
                NSEvent::setPressedMouseButtons(NSEvent::pressedMouseButtons() | bit);
            } else {
                NSEvent::setPressedMouseButtons(NSEvent::pressedMouseButtons() & ~bit);
                if (button == 1) moving_ = pendingDrag_ = false;
            }
            if (press && button == 1 && resizeFromEdge(x, y, rootX, rootY)) {
                NSEvent::setPressedMouseButtons(NSEvent::pressedMouseButtons() & ~bit);
                return;
            }
            event = NSEvent::mouseEvent(type, where, flags, timestamp, window, clickCount_);
            if (press && button == 1 && pressMovesWindow(where)) {
                moveStartRootX_ = rootX, moveStartRootY_ = rootY;
                moveStartOrigin_ = window_ref_.frame().origin;
                // A managed window is moved by its window manager, which
                // knows the edges and the other windows.
                if (!overrideRedirect_ && display_.hasWindowManager())
                    pendingDrag_ = true;
                else
                    moving_ = true;
            }
        }
    } else {
        NSEventType type = (state & Button1Mask)   ? NSEventType::leftMouseDragged
                           : (state & Button3Mask) ? NSEventType::rightMouseDragged
                           : (state & Button2Mask) ? NSEventType::otherMouseDragged
                                                   : NSEventType::mouseMoved;
        // Entering and leaving are movements as far as tracking goes: the
        // window works out which areas were entered or left.
        CGFloat dx = lastRootKnown_ ? (rootX - lastRootX_) / g.scale() : 0;
        CGFloat dy = lastRootKnown_ ? (rootY - lastRootY_) / g.scale() : 0;
        event = NSEvent::mouseMotionEvent(type, where, flags, timestamp, window, dx, dy);
    }
    lastRootKnown_ = true;
    lastRootX_ = rootX, lastRootY_ = rootY;
    window_ref_.deliverEvent(event);
    NSEvent::setMouseLocation(g.pointFromRootPixel(rootX, rootY));
}

bool X11WindowPeer::pressMovesWindow(CGPoint where) const {
    const NSWindow& w = window_ref_;
    if (!w.isMovable() || fullScreen_) return false;
    bool inTitle = CGRectContainsPoint(w.titlebarRect(), where);
    if (!inTitle && !w.isMovableByWindowBackground()) return false;
    auto hit = w.hitTest(where);
    return !hit || hit->mouseDownCanMoveWindow();
}

bool X11WindowPeer::resizeFromEdge(int x, int y, int rootX, int rootY) {
    const NSWindow& w = window_ref_;
    if (overrideRedirect_ || fullScreen_ || !X11WindowPolicy::drawsOwnTitlebar(w) ||
        !(w.styleMask() & NSWindowStyleMaskResizable) || !display_.hasWindowManager())
        return false;
    long edge = std::max(1L, x11Round(kResizeEdgePoints * display_.scale()));
    bool left = x < edge, right = x >= requested_.width - edge;
    bool top = y < edge, bottom = y >= requested_.height - edge;
    using D = X11WindowPolicy::Drag;
    D drag;
    if (top && left) drag = D::topLeft;
    else if (top && right) drag = D::topRight;
    else if (bottom && left) drag = D::bottomLeft;
    else if (bottom && right) drag = D::bottomRight;
    else if (top) drag = D::top;
    else if (bottom) drag = D::bottom;
    else if (left) drag = D::left;
    else if (right) drag = D::right;
    else return false;
    return X11WindowPolicy::beginDrag(display_, window_, drag, rootX, rootY, 1);
}

void X11WindowPeer::keyEvent(XEvent& ev) {
    auto window = strongWindow(window_ref_);
    if (!NSApp()->acceptsInputForWindow(&window_ref_)) return;
    bool press = ev.type == KeyPress;
    unsigned keycode = ev.xkey.keycode;
    X11Display::Key key = display_.translateKey(keycode, ev.xkey.state);
    // Keys the platform has no code for are not passed on.
    if (!key.known) return;
    bool repeat = false;
    if (press) {
        repeat = std::find(downKeys_.begin(), downKeys_.end(), keycode) != downKeys_.end();
        if (!repeat) downKeys_.push_back(keycode);
    } else {
        std::erase(downKeys_, keycode);
    }
    CGPoint where = display_.geometry().windowPointFromPixel(ev.xkey.x, ev.xkey.y, heightInPoints());
    NSEventModifierFlags flags = modifierFlagsFromX11State(ev.xkey.state);
    double timestamp = static_cast<double>(ev.xkey.time) / 1000.0;
    std::shared_ptr<NSEvent> event;
    if (isModifierKeyCode(key.keyCode)) {
        NSEventModifierFlags flag = modifierFlagForKeyCode(key.keyCode);
        // The state is from before the key: the key's own flag changes.
        NSEventModifierFlags now = press ? (flags | flag) : (flags & ~flag);
        if (key.keyCode == 0x39) now = press ? (flags ^ flag) : flags;  // caps lock toggles on press
        event = NSEvent::keyEvent(NSEventType::flagsChanged, where, now, timestamp, window, "", "", false, key.keyCode);
    } else {
        event = NSEvent::keyEvent(press ? NSEventType::keyDown : NSEventType::keyUp, where,
                                  flags | keyEventFlagsForKeyCode(key.keyCode), timestamp, window, key.characters,
                                  key.charactersIgnoringModifiers, repeat, key.keyCode);
    }
    window_ref_.deliverEvent(event);
}
