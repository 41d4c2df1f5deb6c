#pragma once
// Input events as the views see them: mouse, key, scroll and flags-changed
// events with their window location, modifier flags, key code and
// characters, click count and scroll deltas, plus the application's local
// and global event monitors. Main thread only: the window that dispatches
// events and the monitors it runs live there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSWindow;

enum class NSEventType : unsigned long {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

// One bit per event type: 1 << type.
using NSEventMask = std::uint64_t;
constexpr NSEventMask NSEventMaskFromType(NSEventType type) { return NSEventMask{1} << static_cast<unsigned>(type); }
inline constexpr NSEventMask NSEventMaskLeftMouseDown = NSEventMaskFromType(NSEventType::leftMouseDown);
inline constexpr NSEventMask NSEventMaskLeftMouseUp = NSEventMaskFromType(NSEventType::leftMouseUp);
inline constexpr NSEventMask NSEventMaskRightMouseDown = NSEventMaskFromType(NSEventType::rightMouseDown);
inline constexpr NSEventMask NSEventMaskRightMouseUp = NSEventMaskFromType(NSEventType::rightMouseUp);
inline constexpr NSEventMask NSEventMaskMouseMoved = NSEventMaskFromType(NSEventType::mouseMoved);
inline constexpr NSEventMask NSEventMaskLeftMouseDragged = NSEventMaskFromType(NSEventType::leftMouseDragged);
inline constexpr NSEventMask NSEventMaskKeyDown = NSEventMaskFromType(NSEventType::keyDown);
inline constexpr NSEventMask NSEventMaskKeyUp = NSEventMaskFromType(NSEventType::keyUp);
inline constexpr NSEventMask NSEventMaskFlagsChanged = NSEventMaskFromType(NSEventType::flagsChanged);
inline constexpr NSEventMask NSEventMaskScrollWheel = NSEventMaskFromType(NSEventType::scrollWheel);
inline constexpr NSEventMask NSEventMaskAny = ~NSEventMask{0};

// Device-independent modifier bits; Core Graphics event flags use the same
// positions.
using NSEventModifierFlags = std::uint64_t;
inline constexpr NSEventModifierFlags NSEventModifierFlagCapsLock = 1u << 16;
inline constexpr NSEventModifierFlags NSEventModifierFlagShift = 1u << 17;
inline constexpr NSEventModifierFlags NSEventModifierFlagControl = 1u << 18;
inline constexpr NSEventModifierFlags NSEventModifierFlagOption = 1u << 19;
inline constexpr NSEventModifierFlags NSEventModifierFlagCommand = 1u << 20;
inline constexpr NSEventModifierFlags NSEventModifierFlagNumericPad = 1u << 21;
inline constexpr NSEventModifierFlags NSEventModifierFlagHelp = 1u << 22;
inline constexpr NSEventModifierFlags NSEventModifierFlagFunction = 1u << 23;
inline constexpr NSEventModifierFlags NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000u;

using CGEventFlags = std::uint64_t;
inline constexpr CGEventFlags kCGEventFlagMaskAlphaShift = 0x10000;
inline constexpr CGEventFlags kCGEventFlagMaskShift = 0x20000;
inline constexpr CGEventFlags kCGEventFlagMaskControl = 0x40000;
inline constexpr CGEventFlags kCGEventFlagMaskAlternate = 0x80000;
inline constexpr CGEventFlags kCGEventFlagMaskCommand = 0x100000;
inline constexpr CGEventFlags kCGEventFlagMaskNumericPad = 0x200000;
inline constexpr CGEventFlags kCGEventFlagMaskSecondaryFn = 0x800000;

class NSEvent : public NSObject {
public:
    // A mouse event (down, up, dragged, moved, entered, exited) at `location`
    // in `window`'s base coordinates.
    static std::shared_ptr<NSEvent> mouseEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                               double timestamp, const std::shared_ptr<NSWindow>& window,
                                               long clickCount = 1);
    static std::shared_ptr<NSEvent> keyEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                             double timestamp, const std::shared_ptr<NSWindow>& window,
                                             std::string characters, std::string charactersIgnoringModifiers,
                                             bool isARepeat, std::uint16_t keyCode);
    // A moved or dragged event with how far the pointer went since the
    // previous one, in points, y growing downwards.
    static std::shared_ptr<NSEvent> mouseMotionEvent(NSEventType type, CGPoint location, NSEventModifierFlags flags,
                                                     double timestamp, const std::shared_ptr<NSWindow>& window,
                                                     CGFloat deltaX, CGFloat deltaY);
    // A wheel event; precise deltas are in points (touchpads), others in lines.
    static std::shared_ptr<NSEvent> scrollEvent(CGPoint location, CGFloat deltaX, CGFloat deltaY, bool precise,
                                                NSEventModifierFlags flags, double timestamp,
                                                const std::shared_ptr<NSWindow>& window);

    std::string className() const override { return "NSEvent"; }
    NSEventType type() const { return type_; }
    CGPoint locationInWindow() const { return location_; }
    NSEventModifierFlags modifierFlags() const { return flags_; }
    double timestamp() const { return timestamp_; }
    std::shared_ptr<NSWindow> window() const { return window_.lock(); }
    long clickCount() const { return clickCount_; }
    std::uint16_t keyCode() const { return keyCode_; }
    const std::string& characters() const { return characters_; }
    const std::string& charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
    bool isARepeat() const { return isARepeat_; }
    CGFloat deltaX() const { return deltaX_; }
    CGFloat deltaY() const { return deltaY_; }
    // In points when precise, else in lines: the receiver decides how far
    // a line goes (a scroll view, its line scroll).
    CGFloat scrollingDeltaX() const { return deltaX_; }
    CGFloat scrollingDeltaY() const { return deltaY_; }
    bool hasPreciseScrollingDeltas() const { return precise_; }
    // The tracking area's user data for entered and exited events.
    const std::shared_ptr<class NSTrackingArea>& trackingArea() const { return trackingArea_; }

    // A copy of this event with another type, location and window (what a
    // window makes of a moved event for its tracking areas).
    std::shared_ptr<NSEvent> copyWithType(NSEventType type) const;
    std::shared_ptr<NSEvent> copyForTrackingArea(NSEventType type, std::shared_ptr<NSTrackingArea> area) const;

    // The pointer in screen coordinates: asked of the window system when
    // one is connected, else as last reported.
    static CGPoint mouseLocation();
    static void setMouseLocation(CGPoint screenPoint);
    // Buttons held down now: bit 0 left, bit 1 right, bit 2 other.
    static unsigned long pressedMouseButtons();
    static void setPressedMouseButtons(unsigned long buttons);
    static NSEventModifierFlags currentModifierFlags();
    static void setCurrentModifierFlags(NSEventModifierFlags flags);
    // Where the window system says the pointer is and which buttons are
    // down (the bits of pressedMouseButtons); none when it cannot tell.
    struct PointerState {
        CGPoint location{};
        unsigned long buttons = 0;
    };
    using PointerQuery = std::function<std::optional<PointerState>()>;
    static void setPointerQuery(PointerQuery query);

    // --- monitors. A token keeps its handler until removed.
    using LocalHandler = std::function<std::shared_ptr<NSEvent>(const std::shared_ptr<NSEvent>&)>;
    using GlobalHandler = std::function<void(const std::shared_ptr<NSEvent>&)>;
    static std::shared_ptr<NSObject> addLocalMonitorForEventsMatchingMask(NSEventMask mask, LocalHandler handler);
    static std::shared_ptr<NSObject> addGlobalMonitorForEventsMatchingMask(NSEventMask mask, GlobalHandler handler);
    // Unknown or already removed tokens are ignored.
    static void removeMonitor(const std::shared_ptr<NSObject>& token);
    // Runs the local monitors that match, in the order they were added, each
    // on what the previous one answered; null once one swallows the event.
    static std::shared_ptr<NSEvent> runLocalMonitors(std::shared_ptr<NSEvent> event);
    // Hands an event of another application to the global monitors (the
    // window system calls this).
    static void runGlobalMonitors(const std::shared_ptr<NSEvent>& event);
    // The event types some global monitor asks for, and a call whenever
    // that set may have changed (the window system listens for just those).
    static NSEventMask globalMonitorMask();
    static void setGlobalMonitorsChangedHandler(std::function<void()> handler);

    // --- event tracking. While a tracking loop (a pop-up menu) runs, the
    // events it handles are its own: its handler sees each event of this
    // application before the local monitors, and an event it answers true
    // for goes no further. Loops nest; the innermost is asked.
    using TrackingHandler = std::function<bool(const std::shared_ptr<NSEvent>&)>;
    static std::shared_ptr<NSObject> beginEventTracking(TrackingHandler handler);
    // Unknown or already ended tokens are ignored.
    static void endEventTracking(const std::shared_ptr<NSObject>& token);
    // True when the innermost tracking loop took `event`.
    static bool offerToEventTracking(const std::shared_ptr<NSEvent>& event);

    NSEvent() = default;

private:
    NSEventType type_ = NSEventType::mouseMoved;
    CGPoint location_{};
    NSEventModifierFlags flags_ = 0;
    double timestamp_ = 0;
    std::weak_ptr<NSWindow> window_;
    long clickCount_ = 0;
    std::uint16_t keyCode_ = 0;
    std::string characters_, charactersIgnoringModifiers_;
    bool isARepeat_ = false;
    CGFloat deltaX_ = 0, deltaY_ = 0;
    bool precise_ = false;
    std::shared_ptr<NSTrackingArea> trackingArea_;
};
