#include "AppKit/CGEvent.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <mutex>

#include "AppKit/X11/X11KeyCodes.h"

namespace {

// The modifier keys that carry each flag (the left-hand keys), as evdev codes.
struct ModifierKey {
    CGEventFlags flag;
    unsigned evdev;
};
constexpr ModifierKey kModifierKeys[] = {
    {kCGEventFlagMaskShift, 42},
    {kCGEventFlagMaskControl, 29},
    {kCGEventFlagMaskAlternate, 56},
    {kCGEventFlagMaskCommand, 125},
};
constexpr CGEventFlags kHeldFlagsMask =
    kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate | kCGEventFlagMaskCommand;

// One connection of our own for posting, so that posting works from any
// thread and whether or not the application shows windows. Guarded by the
// mutex, as is the set of modifiers we hold down.
struct Poster {
    std::mutex mutex;
    Display* dpy = nullptr;
    bool hasTestExtension = false;
    CGEventFlags held = 0;
    CGEventPostObserver observer;

    bool connect() {
        // Tried again while there is none: a display may come later.
        if (!dpy) {
            dpy = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            hasTestExtension = dpy && XTestQueryExtension(dpy, &event, &error, &major, &minor);
        }
        return dpy && hasTestExtension;
    }
    void key(unsigned evdev, bool down) { XTestFakeKeyEvent(dpy, evdev + 8, down ? True : False, CurrentTime); }
    // Presses or releases modifier keys until exactly `want` is held.
    void hold(CGEventFlags want) {
        for (auto m : kModifierKeys) {
            const bool isHeld = held & m.flag, wanted = want & m.flag;
            if (isHeld != wanted) key(m.evdev, wanted);
        }
        held = want;
    }
};

Poster& poster() {
    static auto* instance = new Poster;
    return *instance;
}

}  // namespace

CGEventRef CGEventCreate(const CGEventSourceRef&) {
    auto event = std::make_shared<CGEvent>();
    event->type = CGEventType::null;
    auto& p = poster();
    std::lock_guard lock(p.mutex);
    if (!p.dpy) p.connect();
    if (p.dpy) {
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (XQueryPointer(p.dpy, DefaultRootWindow(p.dpy), &root, &child, &rx, &ry, &wx, &wy, &mask))
            event->location = CGPoint{static_cast<CGFloat>(rx), static_cast<CGFloat>(ry)};
    }
    return event;
}

CGEventRef CGEventCreateMouseEvent(const CGEventSourceRef&, CGEventType type, CGPoint location, CGMouseButton button) {
    auto event = std::make_shared<CGEvent>();
    event->type = type;
    event->location = location;
    event->button = button;
    return event;
}

CGPoint CGEventGetLocation(const CGEventRef& event) { return event ? event->location : CGPoint{}; }

std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field) {
    return event && field == kCGKeyboardEventKeycode ? event->keyCode : 0;
}

CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef&, CGKeyCode virtualKey, bool keyDown) {
    auto event = std::make_shared<CGEvent>();
    event->type = keyDown ? CGEventType::keyDown : CGEventType::keyUp;
    event->keyCode = virtualKey;
    return event;
}

void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags) {
    if (event) event->flags = flags;
}

CGEventFlags CGEventGetFlags(const CGEventRef& event) { return event ? event->flags : 0; }

CGEventType CGEventGetType(const CGEventRef& event) { return event ? event->type : CGEventType::keyDown; }

void CGEventSetPostObserver(CGEventPostObserver observer) {
    std::lock_guard lock(poster().mutex);
    poster().observer = std::move(observer);
}

bool CGEventPost(CGEventTapLocation tap, const CGEventRef& event) {
    if (!event) return false;
    auto& p = poster();
    std::lock_guard lock(p.mutex);
    if (p.observer) p.observer(tap, *event);
    if (event->type == CGEventType::leftMouseDown || event->type == CGEventType::leftMouseUp) {
        if (event->button != kCGMouseButtonLeft || !p.connect()) return false;
        const CGPoint at = event->location;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.x) > 1e6 || std::fabs(at.y) > 1e6) return false;
        XTestFakeMotionEvent(p.dpy, -1, static_cast<int>(at.x), static_cast<int>(at.y), CurrentTime);
        XTestFakeButtonEvent(p.dpy, 1, event->type == CGEventType::leftMouseDown ? True : False, CurrentTime);
        XFlush(p.dpy);
        return true;
    }
    if (event->type != CGEventType::keyDown && event->type != CGEventType::keyUp) return false;
    auto evdev = evdevForPlatformKeyCode(event->keyCode);
    if (!evdev || !p.connect()) return false;
    // The flags become held modifier keys: pressed before a key goes down,
    // let go after it comes up, as a person's hands would.
    if (event->type == CGEventType::keyUp) {
        p.key(*evdev, false);
        p.hold(0);
    } else {
        p.hold(event->flags & kHeldFlagsMask);
        p.key(*evdev, true);
    }
    XFlush(p.dpy);
    return true;
}
