/*
 * Holds the program's connection to the X server: opens it, reads its events, keeps the scale and
 * the list of screens, and maps X windows to their peers. The run loop's watch on the socket calls
 * serve(), which empties Xlib's queue into handle(); that offers an event to the clipboard, then
 * to the display's own concerns, then to the keymap and last to the window's peer. Round trips can
 * leave events in Xlib's queue without the socket becoming readable again, so flush() posts a
 * drain for them. Work posted or registered for later holds a weak reference to alive_ and does
 * nothing once the display is gone. Pixel to point conversion rests on geometry_, whose scale
 * comes from refreshScale() and whose origin from refreshScreens(), in that order.
 */
#include "AppKit/X11/X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppKit/NSWindow.h"
#include "AppKit/X11/X11Clipboard.h"
#include "AppKit/X11/X11KeyCodes.h"
#include "AppKit/X11/X11WindowPeer.h"
#include "AppKit/X11/X11WindowPolicy.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSRunLoop.h"

namespace {

// A plain pointer in one static slot, handed out by reference so that setCurrent() can assign
// through it. It owns nothing, so whoever sets it must clear it before the display goes.
X11Display*& currentDisplay() {
    static X11Display* d = nullptr;
    return d;
}

// Requests that meet a window another client just destroyed, or a focus
// request for a window not yet viewable, fail harmlessly; the default
// handler would end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Edges are half-open, so rectangles that only touch give nothing: a monitor at x 1920 and a work
// area covering x 0 to 1920 yield x0 = x1 = 1920 and no overlap.
std::optional<X11Rect> intersect(X11Rect a, X11Rect b) {
    long x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    long x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return X11Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

X11Display* X11Display::current() { return currentDisplay(); }
void X11Display::setCurrent(X11Display* display) { currentDisplay() = display; }

// Returns null when the server can't be reached. It does not make the display current; that takes
// a separate setCurrent().
std::unique_ptr<X11Display> X11Display::open(const char* name) {
    // Runs once per process, on the first open: the error handler is Xlib's global one rather than
    // a connection's, and the resource manager must be ready before refreshScale() parses its
    // database.
    static bool once = [] {
        XrmInitialize();
        XSetErrorHandler(ignoreError);
        return true;
    }();
    (void)once;
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return nullptr;
    return std::unique_ptr<X11Display>(new X11Display(dpy));
}

// Event selection comes before the first reading of each state, so a change in between still
// arrives as an event. The socket is watched last, when all that serve() may touch has been set
// up.
X11Display::X11Display(Display* dpy) : dpy_(dpy), screen_(DefaultScreen(dpy)), root_(RootWindow(dpy, screen_)) {
    // The root's children too: a window manager restacking its frames over
    // our own windows.
    XSelectInput(dpy_, root_, PropertyChangeMask | StructureNotifyMask | SubstructureNotifyMask);
    int errorBase = 0;
    if (XRRQueryExtension(dpy_, &randrEvent_, &errorBase)) {
        randr_ = true;
        XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    // An opcode of -1 marks raw input as unavailable: updateGlobalMonitoring() then selects
    // nothing. The version request also tells the server that this client speaks XInput 2, which
    // it must know before XISelectEvents.
    int event = 0, error = 0;
    if (XQueryExtension(dpy_, "XInputExtension", &xiOpcode_, &event, &error)) {
        int major = 2, minor = 0;
        if (XIQueryVersion(dpy_, &major, &minor) != Success) xiOpcode_ = -1;
    } else {
        xiOpcode_ = -1;
    }
    int fixesError = 0;
    // A compositing manager owns the selection _NET_WM_CM_Sn, n being the screen number, so
    // _NET_WM_CM_S0 on screen 0. The three masks cover a new owner, an owner window destroyed and
    // an owner whose connection closed.
    if (XFixesQueryExtension(dpy_, &fixesEvent_, &fixesError)) {
        std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
        XFixesSelectSelectionInput(dpy_, root_, atom(name.c_str()),
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        fixesEvent_ = -1;
    }
    refreshCompositor();
    // A 32-bit visual gives windows an alpha channel. It differs from the root's visual as a rule,
    // and such a window can't inherit its parent's colormap, hence one of its own.
    XVisualInfo info;
    if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &info)) {
        argbVisual_ = info.visual;
        argbColormap_ = XCreateColormap(dpy_, root_, argbVisual_, AllocNone);
    }
    // Held keys repeat as presses without releases in between.
    XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
    keymap_ = std::make_unique<X11Keymap>(dpy_);
    // The scale must come first, since refreshScreens() carries geometry_.scale() over into the
    // final geometry.
    refreshScale();
    refreshScreens();

    std::weak_ptr<bool> alive = alive_;
    fdToken_ = NSRunLoop::mainRunLoop()->addFileDescriptor(ConnectionNumber(dpy_), POLLIN, [this, alive](int, short) {
        if (alive.lock()) serve();
    });
    XFlush(dpy_);
}

// The descriptor leaves the run loop while it is still open, and the keymap and colormap go while
// the connection they belong to still exists. Closing the connection must stay last.
X11Display::~X11Display() {
    *alive_ = false;
    if (fdToken_ >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(fdToken_);
    keymap_.reset();
    if (argbColormap_) XFreeColormap(dpy_, argbColormap_);
    XCloseDisplay(dpy_);
}

// Interning is a round trip to the server, so each name is asked for once. False creates a missing
// atom, so the result can be compared or selected on even before another client uses the name.
Atom X11Display::atom(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    Atom a = XInternAtom(dpy_, name, False);
    atoms_.emplace(name, a);
    return a;
}

namespace {

// Reads a property holding a single window id; none when it is absent, of another type or its
// window is gone. Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, hence the
// cast to unsigned long rather than to a 32-bit type.
std::optional<::Window> windowProperty(Display* dpy, ::Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::optional<::Window> out;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        out = static_cast<::Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data) XFree(data);
    return out;
}

}  // namespace

bool X11Display::hasWindowManager() const {
    // The root names a window of the manager's that names itself; a manager
    // that ended leaves the root's property behind, naming a window gone.
    Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    // When the named window is gone, the second read fails with an error that ignoreError()
    // swallows, gives nullopt and so differs from `child`: the answer is false.
    auto child = windowProperty(dpy_, root_, check);
    return child && windowProperty(dpy_, *child, check) == child;
}

void X11Display::refreshCompositor() {
    std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
    compositor_ = XGetSelectionOwner(dpy_, atom(name.c_str())) != None;
}

// --- events

void X11Display::serve() {
    // Cleared before the loop, so that a handler calling flush() can post a further drain for
    // events its own requests read in.
    drainPosted_ = false;
    // Xlib may have read events into its queue during another request, so
    // the queue is emptied whether or not the socket was readable.
    while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
    }
}

// Must follow requests that wait for a reply: events read along with the reply sit in Xlib's
// queue, where poll can't see them. QueuedAlready looks at that queue without reading the socket,
// and drainPosted_ keeps it to one pending drain. Events are handled in a later turn, not inside
// the caller.
void X11Display::flush() {
    XFlush(dpy_);
    if (drainPosted_ || XEventsQueued(dpy_, QueuedAlready) == 0) return;
    drainPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->async([this, alive] {
        if (alive.lock()) serve();
    });
}

// Waits until the server has processed all requests so far. False keeps the events that arrive
// meanwhile, and flush() sees to it that they are served.
void X11Display::sync() {
    XSync(dpy_, False);
    flush();
}

// Each stage that recognises an event ends its handling, so the order of the tests matters. The
// server time is noted before anything else, even for events the clipboard then takes.
void X11Display::handle(XEvent& ev) {
    switch (ev.type) {
        case KeyPress:
        case KeyRelease: lastTime_ = ev.xkey.time; break;
        case ButtonPress:
        case ButtonRelease: lastTime_ = ev.xbutton.time; break;
        case MotionNotify: lastTime_ = ev.xmotion.time; break;
        case PropertyNotify: lastTime_ = ev.xproperty.time; break;
        default: break;
    }
    // The clipboard's window has no peer here, so its events must be offered before the general
    // routing, which would drop them.
    if (clipboard_ && clipboard_->handle(ev)) return;
    if (ev.type == GenericEvent) {
        handleGeneric(ev);
        return;
    }
    if (randr_ && (ev.type == randrEvent_ + RRScreenChangeNotify || ev.type == randrEvent_ + RRNotify)) {
        // Updates the screen size Xlib caches, which refreshScreens() reads through DisplayWidth
        // and DisplayHeight when it finds no monitors.
        XRRUpdateConfiguration(&ev);
        refreshScreens();
        NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeScreenParametersNotification,
                                                                    Any());
        return;
    }
    if (fixesEvent_ >= 0 && ev.type == fixesEvent_ + XFixesSelectionNotify) {
        // A selection event may leave the answer unchanged, as when one compositor replaces
        // another; peers are told only of a real change.
        bool before = compositor_;
        refreshCompositor();
        if (compositor_ != before) {
            for (auto* peer : allPeers()) peer->compositorChanged();
            flush();
        }
        return;
    }
    // For events selected on the root, xany.window is the root itself, whichever child was
    // configured or mapped. The two event types keep override_redirect in different places, so
    // each is read through its own member. Override-redirect windows are outside the window
    // manager's stacking and ask for no check.
    if ((ev.type == ConfigureNotify || ev.type == MapNotify) && ev.xany.window == root_) {
        bool overrideRedirect =
            ev.type == ConfigureNotify ? ev.xconfigure.override_redirect : ev.xmap.override_redirect;
        if (!overrideRedirect) keepOrderLater();
        return;
    }
    if (keymap_->handle(ev)) return;
    if (ev.type == PropertyNotify && ev.xproperty.window == root_) {
        Atom a = ev.xproperty.atom;
        if (a == atom("_NET_SUPPORTING_WM_CHECK")) {
            // A window manager took the screen (once it redirects maps).
            for (auto* peer : allPeers()) peer->windowManagerChanged();
            return;
        }
        if (a == atom("_NET_WORKAREA") || a == atom("RESOURCE_MANAGER")) {
            // Only RESOURCE_MANAGER can change the scale. refreshScale() also drops the geometry's
            // origin, so refreshScreens() must follow it before any point is converted. Going from
            // 96 to 192 dots per inch takes the scale from 1 to 2, and each window then gets its
            // new factor before its peer recomputes pixels.
            double before = scale();
            if (a == atom("RESOURCE_MANAGER")) refreshScale();
            refreshScreens();
            if (scale() != before)
                // Frames stay in points: windows get new pixel sizes and
                // bitmaps.
                for (auto& window : NSWindow::allWindows()) {
                    window->setBackingScaleFactor(scale());
                    if (auto* peer = window->peer()) peer->frameChanged();
                }
            NSNotificationCenter::defaultCenter()->postNotificationName(
                NSApplicationDidChangeScreenParametersNotification, Any());
        }
        return;
    }
    // Events for windows without a peer, such as one just removed while its events were still
    // queued, are dropped here.
    if (auto* peer = peerFor(ev.xany.window)) peer->handle(ev);
}

namespace {

// X numbers the buttons left 1, middle 2, right 3; the middle one and any extra buttons become
// "other".
NSEventType rawButtonType(int button, bool press) {
    switch (button) {
        case 1: return press ? NSEventType::leftMouseDown : NSEventType::leftMouseUp;
        case 3: return press ? NSEventType::rightMouseDown : NSEventType::rightMouseUp;
        default: return press ? NSEventType::otherMouseDown : NSEventType::otherMouseUp;
    }
}

}  // namespace

// Turns raw input, which the server reports whichever window it goes to, into events for the
// global monitors. Raw events carry neither a position nor modifiers, so both are asked of the
// server here and reflect the moment of the query, not of the event.
void X11Display::handleGeneric(XEvent& ev) {
    // The extension test comes first, because data fetched by XGetEventData must be freed and a
    // foreign cookie's would not be.
    if (ev.xcookie.extension != xiOpcode_ || !XGetEventData(dpy_, &ev.xcookie)) return;
    auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
    int evtype = ev.xcookie.evtype;
    int detail = raw->detail;
    double timestamp = static_cast<double>(raw->time) / 1000.0;
    lastTime_ = raw->time;
    // `raw` points into the cookie's data, so type, detail and time are copied out above and `raw`
    // must not be used from here on.
    XFreeEventData(dpy_, &ev.xcookie);
    if (!NSEvent::globalMonitorMask()) return;

    ::Window rootRet = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy_, root_, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return;
    // Our own windows' events reach the local monitors through the window:
    // the pointer's for the pointer, the focus window's for keys.
    bool keys = evtype == XI_RawKeyPress || evtype == XI_RawKeyRelease;
    // None and PointerRoot are special focus values and no windows, so they are not looked up. For
    // the pointer, `child` is the root's child under it, which may be a window manager's frame;
    // isOwnTopLevel() matches it through the peer's topLevel().
    if (keys) {
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        if (focus != None && focus != PointerRoot && (peerFor(focus) || isOwnTopLevel(focus))) return;
    } else if (child != None && isOwnTopLevel(child)) {
        return;
    }
    CGPoint where = geometry_.pointFromRootPixel(rx, ry);
    NSEvent::setMouseLocation(where);
    NSEventModifierFlags flags = modifierFlagsFromX11State(mask);

    std::shared_ptr<NSEvent> event;
    switch (evtype) {
        case XI_RawButtonPress:
        case XI_RawButtonRelease: {
            bool press = evtype == XI_RawButtonPress;
            // X reports the wheel as buttons 4 to 7, a press and a release for each notch, so the
            // release is dropped. Button 4 gives dy 1, 5 gives dy -1, 6 gives dx 1 and 7 gives dx
            // -1.
            if (detail >= 4 && detail <= 7) {
                if (!press) return;
                CGFloat dx = detail == 6 ? 1 : detail == 7 ? -1 : 0;
                CGFloat dy = detail == 4 ? 1 : detail == 5 ? -1 : 0;
                event = NSEvent::scrollEvent(where, dx, dy, false, flags, timestamp, nullptr);
            } else {
                event = NSEvent::mouseEvent(rawButtonType(detail, press), where, flags, timestamp, nullptr, 1);
            }
            break;
        }
        case XI_RawMotion: {
            // With several buttons held, left wins over right and right over the middle one.
            NSEventType type = (mask & Button1Mask)   ? NSEventType::leftMouseDragged
                               : (mask & Button3Mask) ? NSEventType::rightMouseDragged
                               : (mask & Button2Mask) ? NSEventType::otherMouseDragged
                                                      : NSEventType::mouseMoved;
            event = NSEvent::mouseEvent(type, where, flags, timestamp, nullptr, 0);
            break;
        }
        case XI_RawKeyPress:
        case XI_RawKeyRelease: {
            Key key = translateKey(static_cast<unsigned>(detail), mask);
            if (!key.known) return;
            bool press = evtype == XI_RawKeyPress;
            if (isModifierKeyCode(key.keyCode)) {
                // The queried mask may or may not include this key yet, so its flag is set on a
                // press and cleared on a release explicitly.
                NSEventModifierFlags flag = modifierFlagForKeyCode(key.keyCode);
                NSEventModifierFlags now = press ? (flags | flag) : (flags & ~flag);
                event = NSEvent::keyEvent(NSEventType::flagsChanged, where, now, timestamp, nullptr, "", "", false,
                                          key.keyCode);
            } else {
                event = NSEvent::keyEvent(press ? NSEventType::keyDown : NSEventType::keyUp, where,
                                          flags | keyEventFlagsForKeyCode(key.keyCode), timestamp, nullptr,
                                          key.characters, key.charactersIgnoringModifiers, false, key.keyCode);
            }
            break;
        }
        default: return;
    }
    NSEvent::runGlobalMonitors(event);
}

// Selects just the raw events the present global monitors need. XISelectEvents replaces the
// earlier selection for this window and device, so running it after the last monitor went, with
// all bits zero, ends the reports.
void X11Display::updateGlobalMonitoring() {
    if (xiOpcode_ < 0) return;
    NSEventMask want = NSEvent::globalMonitorMask();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    auto any = [&](std::initializer_list<NSEventType> types) {
        for (auto t : types)
            if (want & NSEventMaskFromType(t)) return true;
        return false;
    };
    using T = NSEventType;
    // Scrolling needs only presses, as handleGeneric() makes scroll events from presses of buttons
    // 4 to 7. Modifier changes further down need both key presses and releases.
    if (any({T::leftMouseDown, T::rightMouseDown, T::otherMouseDown, T::scrollWheel}))
        XISetMask(bits, XI_RawButtonPress);
    if (any({T::leftMouseUp, T::rightMouseUp, T::otherMouseUp})) XISetMask(bits, XI_RawButtonRelease);
    if (any({T::mouseMoved, T::leftMouseDragged, T::rightMouseDragged, T::otherMouseDragged}))
        XISetMask(bits, XI_RawMotion);
    if (any({T::keyDown, T::flagsChanged})) XISetMask(bits, XI_RawKeyPress);
    if (any({T::keyUp, T::flagsChanged})) XISetMask(bits, XI_RawKeyRelease);
    XIEventMask em;
    em.deviceid = XIAllMasterDevices;
    em.mask_len = sizeof bits;
    em.mask = bits;
    XISelectEvents(dpy_, root_, &em, 1);
    flush();
}

std::optional<NSEvent::PointerState> X11Display::queryPointer() {
    ::Window rootRet = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy_, root_, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    NSEvent::PointerState s;
    s.location = geometry_.pointFromRootPixel(rx, ry);
    // Bit 0 is left, bit 1 right and bit 2 middle, so X's buttons 2 and 3 trade places: left and
    // right held together give 3, the middle one alone gives 4.
    s.buttons = ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button3Mask) ? 2u : 0u) | ((mask & Button2Mask) ? 4u : 0u);
    return s;
}

// --- windows

void X11Display::addPeer(::Window window, X11WindowPeer* peer) { peers_[window] = peer; }

// The map holds plain pointers, so every window a peer was added under must be removed before that
// peer is destroyed.
void X11Display::removePeer(::Window window) { peers_.erase(window); }

X11WindowPeer* X11Display::peerFor(::Window window) const {
    auto it = peers_.find(window);
    return it == peers_.end() ? nullptr : it->second;
}

// Lists each peer once, so that a peer with several windows is notified a single time.
std::vector<X11WindowPeer*> X11Display::allPeers() const {
    // A peer is listed under each of its windows.
    std::vector<X11WindowPeer*> peers;
    for (auto& [window, peer] : peers_)
        if (std::find(peers.begin(), peers.end(), peer) == peers.end()) peers.push_back(peer);
    return peers;
}

// True for a registered window as well as for the top-level window a peer reports, which need not
// be registered itself.
bool X11Display::isOwnTopLevel(::Window topLevel) const {
    for (auto& [window, peer] : peers_)
        if (window == topLevel || peer->topLevel() == topLevel) return true;
    return false;
}

std::vector<X11WindowPeer*> X11Display::mappedStack() const {
    // Back to front as the window list orders them.
    std::vector<X11WindowPeer*> stack;
    for (auto& window : NSWindow::windowStack()) {
        // Windows without a peer, or with one of another kind, give null and are left out.
        auto* peer = dynamic_cast<X11WindowPeer*>(window->peer());
        if (peer && peer->isShown()) stack.push_back(peer);
    }
    return stack;
}

void X11Display::restack() {
    auto stack = mappedStack();
    X11WindowPolicy::restack(*this, stack);
    for (auto* peer : stack) peer->stackInputCatcher();
    flush();
}

// Gathers a burst of root events into one check on the main queue, which also keeps its round
// trips out of event handling.
void X11Display::keepOrderLater() {
    if (keepOrderPosted_) return;
    keepOrderPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::main()->async([this, alive] {
        if (!alive.lock()) return;
        // Cleared before any placing: the events that placing raises come back through handle()
        // and must be able to post another check, which places again only if the order is still
        // found wrong.
        keepOrderPosted_ = false;
        auto stack = mappedStack();
        // The tests run from cheap to costly; an empty stack asks the server nothing.
        if (!stack.empty() && hasWindowManager() && X11WindowPolicy::programPlacedOutOfOrder(*this, stack)) {
            X11WindowPolicy::placeProgramWindows(dpy_, stack);
            for (auto* peer : stack) peer->stackInputCatcher();
        }
        // Also serves what the questions above read in.
        flush();
    });
}

// --- screens

void X11Display::refreshScale() {
    // Reads the root's property afresh, since the string Xlib keeps from connecting would miss
    // later changes. A missing or unreadable value leaves dpi at 0, which ends as a scale of 1.
    double dpi = 0;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, root_, XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 8) {
        std::string text(reinterpret_cast<char*>(data), count);
        if (XrmDatabase db = XrmGetStringDatabase(text.c_str())) {
            char* kind = nullptr;
            XrmValue value;
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &kind, &value) && value.addr) {
                try {
                    // `value` points into the database, so it is parsed before the database is
                    // destroyed. Text that is no number makes stod throw.
                    dpi = std::stod(std::string(value.addr, value.size));
                } catch (...) {
                    dpi = 0;
                }
            }
            XrmDestroyDatabase(db);
        }
    }
    if (data) XFree(data);
    // 96 dots per inch is one pixel a point.
    double scale = std::isfinite(dpi) && dpi >= 24 && dpi <= 960 ? dpi / 96.0 : 1.0;
    // The empty rectangle is a placeholder: refreshScreens() must run next to put the primary
    // monitor's in its place.
    geometry_ = X11Geometry({}, scale);
}

// Rebuilds screens_ from nothing, the primary monitor first. Monitors are gathered in pixels and
// converted only once the geometry is known.
void X11Display::refreshScreens() {
    struct Monitor {
        X11Rect rect;
        bool primary = false;
        std::optional<CGDirectDisplayID> number;
        std::string name;
    };
    std::vector<Monitor> monitors;
    if (randr_) {
        int n = 0;
        XRRMonitorInfo* infos = XRRGetMonitors(dpy_, root_, True, &n);
        // The "Current" request returns what the server already knows, without the slow probing of
        // outputs that XRRGetScreenResources may cause.
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root_);
        for (int i = 0; infos && i < n; ++i) {
            Monitor m;
            m.rect = {infos[i].x, infos[i].y, infos[i].width, infos[i].height};
            m.primary = infos[i].primary;
            // A monitor can span several outputs; the first one gives its number and name. Without
            // a name from there, the monitor's own atom serves below.
            if (infos[i].noutput > 0) {
                m.number = static_cast<CGDirectDisplayID>(infos[i].outputs[0]);
                if (res)
                    if (XRROutputInfo* out = XRRGetOutputInfo(dpy_, res, infos[i].outputs[0])) {
                        m.name.assign(out->name, static_cast<std::size_t>(out->nameLen));
                        XRRFreeOutputInfo(out);
                    }
            }
            if (m.name.empty() && infos[i].name != None) {
                if (char* name = XGetAtomName(dpy_, infos[i].name)) {
                    m.name = name;
                    XFree(name);
                }
            }
            if (m.rect.width > 0 && m.rect.height > 0) monitors.push_back(std::move(m));
        }
        if (res) XRRFreeScreenResources(res);
        if (infos) XRRFreeMonitors(infos);
    }
    // Without RandR, or when it lists nothing usable, the whole X screen stands as one primary
    // monitor with no number or name.
    if (monitors.empty())
        monitors.push_back({{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)}, true, {}, {}});
    auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    // With no primary marked, the monitor at the origin is taken; failing that, the list stays as
    // it is and its first entry serves.
    if (primary == monitors.end())
        primary = std::find_if(monitors.begin(), monitors.end(),
                               [](const Monitor& m) { return m.rect.x == 0 && m.rect.y == 0; });
    // Moves the primary to the front and keeps the others in order: A, B, C with C primary becomes
    // C, A, B.
    if (primary != monitors.end()) std::rotate(monitors.begin(), primary, primary + 1);
    // Must come before the conversions below, which measure from this rectangle.
    geometry_ = X11Geometry(monitors.front().rect, geometry_.scale());

    std::optional<X11Rect> workarea;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    // The property holds x, y, width and height for each desktop; reading four items takes the
    // first desktop's. They arrive as longs, like any format 32 data.
    if (XGetWindowProperty(dpy_, root_, atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 4) {
        auto* v = reinterpret_cast<long*>(data);
        workarea = X11Rect{v[0], v[1], v[2], v[3]};
    }
    if (data) XFree(data);

    screens_.clear();
    for (auto& m : monitors) {
        NSScreen::Description d;
        d.frame = geometry_.pointsFromPixels(m.rect);
        // The work area is one rectangle for the whole root, so each monitor gets its share of it:
        // 1920 by 1080 at the origin with a work area of {0, 30, 1920, 1050} keeps 1050 rows from
        // y 30. Without a work area, or where it misses the monitor, the full frame counts as
        // visible.
        auto visible = workarea ? intersect(m.rect, *workarea) : std::optional<X11Rect>(m.rect);
        d.visibleFrame = geometry_.pointsFromPixels(visible ? *visible : m.rect);
        d.backingScaleFactor = geometry_.scale();
        d.number = m.number;
        d.name = m.name;
        d.builtin = isBuiltinOutputName(m.name);
        screens_.push_back(std::move(d));
    }
}
