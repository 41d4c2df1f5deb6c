#include "AppKit/X11/X11WindowPeer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <unistd.h>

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
    overrideRedirect_ = window_ref_.level() >= NSPopUpMenuWindowLevel;
    bool alpha = !window_ref_.isOpaque() && display_.argbVisual() && display_.hasCompositor();
    window_ref_.setBackingScaleFactor(display_.scale());
    requested_ = display_.geometry().pixelsFromPoints(window_ref_.frame());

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

void X11WindowPeer::destroy() {
    if (!window_) return;
    display_.removePeer(window_);
    if (gc_) XFreeGC(display_.display(), gc_);
    XDestroyWindow(display_.display(), window_);
    display_.flush();
    gc_ = nullptr;
    window_ = 0;
    mapped_ = false;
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
        size.flags |= PMinSize | PMaxSize;
        size.min_width = size.max_width = size.width;
        size.min_height = size.max_height = size.height;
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
    wm.initial_state = NormalState;
    XSetWMHints(dpy, window_, &wm);

    // The window manager draws a title bar only for titled windows whose
    // title bar is not ours (a transparent one over full-size content).
    bool ownTitlebar = (w.styleMask() & NSWindowStyleMaskFullSizeContentView) && w.titlebarAppearsTransparent();
    bool decorated = (w.styleMask() & NSWindowStyleMaskTitled) && !ownTitlebar;
    long motif[5] = {kMotifDecorationsFlag, 0, decorated ? 1L : 0L, 0, 0};
    Atom motifAtom = display_.atom("_MOTIF_WM_HINTS");
    XChangeProperty(dpy, window_, motifAtom, motifAtom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);

    const char* type = "_NET_WM_WINDOW_TYPE_NORMAL";
    if (w.level() >= NSPopUpMenuWindowLevel)
        type = "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    else if (dynamic_cast<const NSPanel*>(&w))
        type = "_NET_WM_WINDOW_TYPE_UTILITY";
    setAtoms(dpy, window_, display_.atom("_NET_WM_WINDOW_TYPE"), {display_.atom(type)});

    auto parent = w.parentWindow();
    auto* parentPeer = parent ? dynamic_cast<X11WindowPeer*>(parent->peer()) : nullptr;
    if (parentPeer && parentPeer->window_)
        XSetTransientForHint(dpy, window_, parentPeer->window_);
    else
        XDeleteProperty(dpy, window_, XA_WM_TRANSIENT_FOR);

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
                  {"_NET_WM_STATE_SKIP_PAGER", skip}};
    if (mapped_ && display_.hasWindowManager()) {
        // Once mapped, the window manager owns the property: ask it.
        for (auto& s : wanted) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = window_;
            ev.xclient.message_type = display_.atom("_NET_WM_STATE");
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = s.on ? 1 : 0;
            ev.xclient.data.l[1] = static_cast<long>(display_.atom(s.name));
            ev.xclient.data.l[3] = 1;
            XSendEvent(dpy, display_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        }
        return;
    }
    std::vector<Atom> states;
    for (auto& s : wanted)
        if (s.on) states.push_back(display_.atom(s.name));
    setAtoms(dpy, window_, display_.atom("_NET_WM_STATE"), states);
}

void X11WindowPeer::attributesChanged() {
    if (!window_) return;
    bool wantsOverride = window_ref_.level() >= NSPopUpMenuWindowLevel;
    if (wantsOverride != overrideRedirect_) {
        // Override-redirect can only change while unmapped.
        bool wasMapped = mapped_;
        if (wasMapped) XUnmapWindow(display_.display(), window_);
        XSetWindowAttributes a{};
        a.override_redirect = wantsOverride ? True : False;
        XChangeWindowAttributes(display_.display(), window_, CWOverrideRedirect, &a);
        overrideRedirect_ = wantsOverride;
        if (wasMapped) XMapWindow(display_.display(), window_);
    }
    applyHints();
    applyState();
    if (mapped_) display_.restack();
    display_.flush();
}

void X11WindowPeer::orderIn() {
    if (!window_) create();
    if (!mapped_) {
        XMapWindow(display_.display(), window_);
        mapped_ = true;
    }
    display_.restack();
    display_.flush();
}

void X11WindowPeer::orderOut() {
    if (!window_ || !mapped_) return;
    // Withdrawn, as the window manager expects, not just unmapped.
    XWithdrawWindow(display_.display(), window_, display_.screenNumber());
    mapped_ = false;
    wantsFocus_ = false;
    moving_ = false;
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
            XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
        else
            wantsFocus_ = true;  // when the map arrives
    }
    display_.flush();
}

void X11WindowPeer::frameChanged() {
    if (!window_) return;
    X11Rect px = display_.geometry().pixelsFromPoints(window_ref_.frame());
    if (px == requested_) return;
    requested_ = px;
    XMoveResizeWindow(display_.display(), window_, static_cast<int>(px.x), static_cast<int>(px.y),
                      static_cast<unsigned>(px.width), static_cast<unsigned>(px.height));
    applyHints();
    display_.flush();
}

void X11WindowPeer::flush(CGRect dirty) {
    if (!window_ || !mapped_) return;
    const auto& backing = window_ref_.backingContext();
    if (!backing) return;
    blit(display_.geometry().bitmapPixelsFromWindowPoints(dirty, heightInPoints(),
                                                          static_cast<long>(backing->width()),
                                                          static_cast<long>(backing->height())));
}

void X11WindowPeer::blit(X11Rect px) {
    const auto& backing = window_ref_.backingContext();
    if (!backing || px.width <= 0 || px.height <= 0) return;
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
    if (hasAlpha()) {
        cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha);
        cairo_paint(cr);
    } else {
        // Without alpha the window shows the standard background where
        // its own background lets through.
        cairo_set_source_rgb(cr, under.red, under.green, under.blue);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, background.red, background.green, background.blue, background.alpha);
        cairo_paint(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, source, -static_cast<double>(px.x), -static_cast<double>(px.y));
    cairo_paint(cr);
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
    display_.flush();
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
                XSetInputFocus(display_.display(), window_, RevertToParent, CurrentTime);
                display_.flush();
            }
            break;
        case UnmapNotify: mapped_ = false; break;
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
                if (button == 1) moving_ = false;
            }
            event = NSEvent::mouseEvent(type, where, flags, timestamp, window, clickCount_);
            if (press && button == 1 && window_ref_.isMovableByWindowBackground() && window_ref_.isMovable()) {
                auto content = window_ref_.contentView();
                auto hit = content ? content->hitTest(where) : nullptr;
                if (!hit || hit->mouseDownCanMoveWindow()) {
                    moving_ = true;
                    moveStartRootX_ = rootX, moveStartRootY_ = rootY;
                    moveStartOrigin_ = window_ref_.frame().origin;
                }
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
