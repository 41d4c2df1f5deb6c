#include "AppKit/CGEvent.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <mutex>

#include "AppKit/X11/X11KeyCodes.h"
#include "Foundation/PlatformSettings.h"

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
    // The pointer on the root window; false without a display.
    bool pointer(CGPoint& location) {
        if (!connect()) return false;
        ::Window rootReturn = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
            return false;
        location = {static_cast<CGFloat>(rootX), static_cast<CGFloat>(rootY)};
        return true;
    }
    // Moves the pointer to the event's place and presses or lets go of the
    // button there. A place off the screen's pixel range cannot be reached:
    // not posted.
    bool postButton(const CGEvent& event) {
        const CGPoint p = event.location;
        if (event.button != kCGMouseButtonLeft) return false;
        const int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));
        if (!(p.x >= 0 && p.y >= 0 && p.x < width && p.y < height)) return false;
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), static_cast<int>(p.x), static_cast<int>(p.y), CurrentTime);
        XTestFakeButtonEvent(dpy, 1, event.type == CGEventType::leftMouseDown ? True : False, CurrentTime);
        return true;
    }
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

CGEventRef CGEventCreate(const CGEventSourceRef&) {
    CGPoint location{};
    {
        std::lock_guard lock(poster().mutex);
        // Without a display the pointer is nowhere: the origin.
        if (!poster().pointer(location)) location = CGPoint{};
    }
    auto event = std::make_shared<CGEvent>();
    event->type = CGEventType::null;
    event->location = location;
    return event;
}

CGEventRef CGEventCreateMouseEvent(const CGEventSourceRef&, CGEventType type, CGPoint location, CGMouseButton button) {
    if (type != CGEventType::leftMouseDown && type != CGEventType::leftMouseUp) return nullptr;
    auto event = std::make_shared<CGEvent>();
    event->type = type;
    event->location = location;
    event->button = button;
    return event;
}

CGPoint CGEventGetLocation(const CGEventRef& event) { return event ? event->location : CGPoint{}; }

CGEventFlags CGEventGetFlags(const CGEventRef& event) { return event ? event->flags : 0; }

CGEventType CGEventGetType(const CGEventRef& event) { return event ? event->type : CGEventType::keyDown; }

void CGEventSetPostObserver(CGEventPostObserver observer) {
    std::lock_guard lock(poster().mutex);
    poster().observer = std::move(observer);
}

bool CGEventPost(CGEventTapLocation tap, const CGEventRef& event) {
    if (!event || event->type == CGEventType::null) return false;
    const bool mouse = event->type == CGEventType::leftMouseDown || event->type == CGEventType::leftMouseUp;
    if (mouse && !PlatformSettings::current()->syntheticMouseEvents) return false;
    auto& p = poster();
    std::lock_guard lock(p.mutex);
    if (p.observer) p.observer(tap, *event);
    if (mouse) {
        if (!p.connect() || !p.postButton(*event)) return false;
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
