#pragma once
// Keyboard event taps: a callback that sees key-down events bound for any
// application and may swallow them (answer null) or let them pass. A tap
// delivers while it is enabled and its run-loop source is added to a run
// loop; the callback runs there.
//
// On this platform a tap sees only the key combinations it is scoped to
// (CGEventTapSetKeyScope), held through filtering key grabs on the X server:
// no other key is ever read. A swallowed key reaches no other application;
// a passed one is replayed to the focused window. A callback that takes
// longer than one second turns its tap off: the callback is then called
// once with tapDisabledByTimeout. So does a key that waits longer than that
// for the tap's run loop to be served; the key then goes on to the focused
// window. Main thread only.

#include <cstdint>
#include <vector>

#include "AppKit/CGEvent.h"
#include "CoreFoundation/CFRunLoop.h"

enum CGEventTapPlacement : std::uint32_t { kCGHeadInsertEventTap = 0, kCGTailAppendEventTap = 1 };
enum CGEventTapOptions : std::uint32_t { kCGEventTapOptionDefault = 0, kCGEventTapOptionListenOnly = 1 };
using CGEventMask = std::uint64_t;
struct OpaqueCGEventTapProxy;
using CGEventTapProxy = OpaqueCGEventTapProxy*;
using CGEventTapCallBack = CGEventRef (*)(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* userInfo);

inline constexpr double kCGEventTapCallbackTimeLimit = 1.0;

// Null without a display, for masks other than key-down events, or at a
// location other than the HID and session ones. The tap starts enabled.
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place, CGEventTapOptions options,
                               CGEventMask eventsOfInterest, CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(const CFMachPortRef& tap, bool enable);
bool CGEventTapIsEnabled(const CFMachPortRef& tap);

// A key combination a tap sees: a virtual key code with the shift, control,
// option and command flags that must be held (others are ignored).
struct CGEventTapKey {
    CGKeyCode keyCode = 0;
    CGEventFlags flags = 0;
    bool operator==(const CGEventTapKey&) const = default;
};
// Replaces the tap's combinations; keys without a key here are left out.
void CGEventTapSetKeyScope(const CFMachPortRef& tap, std::vector<CGEventTapKey> keys);
std::vector<CGEventTapKey> CGEventTapGetKeyScope(const CFMachPortRef& tap);
// What the system does to a tap whose callback ran too long: off, and the
// callback told so.
void CGEventTapDisableForTimeout(const CFMachPortRef& tap);
