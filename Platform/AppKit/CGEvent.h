#pragma once
// Synthetic keyboard and mouse events posted to the window system: a
// key-down or key-up of a platform virtual key code with its flags, and a
// left-button press or release at a point. Posting goes through the X server's test
// extension, so a key reaches whichever window has the keyboard focus and a
// button goes down or up where the event says, the pointer moved there first,
// as a real one would. Mouse events
// are dropped when the platform setting ZR_SYNTHETIC_MOUSE turns them off. The modifier flags
// (shift, control, option, command) travel as the matching modifier keys,
// held around the key; caps lock, numeric-pad and function bits have no X
// counterpart and stay on the event only. Locations are global display
// coordinates: root-window pixels, origin top-left. Any thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "AppKit/NSEvent.h"
#include "CoreGraphics/CGGeometry.h"

using CGKeyCode = std::uint16_t;

enum class CGEventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    keyDown = 10,
    keyUp = 11,
    // Sent to an event tap's callback when the tap was turned off.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};
using CGMouseButton = std::uint32_t;
inline constexpr CGMouseButton kCGMouseButtonLeft = 0;
// Integer fields of an event.
using CGEventField = std::uint32_t;
inline constexpr CGEventField kCGKeyboardEventKeycode = 9;
enum class CGEventTapLocation : std::uint32_t {
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2,
};
inline constexpr CGEventTapLocation kCGHIDEventTap = CGEventTapLocation::kCGHIDEventTap;
inline constexpr CGEventTapLocation kCGSessionEventTap = CGEventTapLocation::kCGSessionEventTap;
inline constexpr CGEventTapLocation kCGAnnotatedSessionEventTap = CGEventTapLocation::kCGAnnotatedSessionEventTap;

struct CGEvent {
    CGEventType type = CGEventType::keyDown;
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    // Mouse events: where, in global display pixels from the top left.
    CGPoint location{};
    CGMouseButton button = kCGMouseButtonLeft;
};
using CGEventRef = std::shared_ptr<CGEvent>;
// Events are made without a source of their own.
struct CGEventSource;
using CGEventSourceRef = std::shared_ptr<CGEventSource>;

// The key code for kCGKeyboardEventKeycode; 0 for other fields.
std::int64_t CGEventGetIntegerValueField(const CGEventRef& event, CGEventField field);
CGEventRef CGEventCreateKeyboardEvent(const CGEventSourceRef& source, CGKeyCode virtualKey, bool keyDown);
// An event of no particular type whose location is where the pointer is
// now; the origin when the pointer cannot be found (no display).
CGEventRef CGEventCreate(const CGEventSourceRef& source);
// A left-button event of `type` for `button` at `location`; null for a
// type that is not one.
CGEventRef CGEventCreateMouseEvent(const CGEventSourceRef& source, CGEventType type, CGPoint location,
                                   CGMouseButton button);
CGPoint CGEventGetLocation(const CGEventRef& event);
void CGEventSetFlags(const CGEventRef& event, CGEventFlags flags);
CGEventFlags CGEventGetFlags(const CGEventRef& event);
CGEventType CGEventGetType(const CGEventRef& event);
// False when the event could not be delivered (no display, a key code
// without a key on this keyboard, a button other than the left one or a
// place off the screen, mouse events turned off, an event of no type); the
// event is then dropped.
bool CGEventPost(CGEventTapLocation tap, const CGEventRef& event);

// Sees every event that is posted before it is delivered (tests); mouse
// events turned off by the setting are not posted. Null: none.
using CGEventPostObserver = std::function<void(CGEventTapLocation, const CGEvent&)>;
void CGEventSetPostObserver(CGEventPostObserver observer);
