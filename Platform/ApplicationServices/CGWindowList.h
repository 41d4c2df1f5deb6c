#pragma once
// The session's windows as the window server lists them, and pictures of
// the screen. Windows are the X server's top-level client windows (the
// window manager's client list when one runs, else the root's children),
// front to back. A description always has the window's number, layer,
// on-screen state and, when the window names one, its owner's process id;
// it has the window's name only when this client may read other clients'
// windows and screen capture is not denied (PrivacyPermissions.h), as the
// platform leaves names out without that permission. Main thread.

#include <cstdint>
#include <optional>

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/Any.h"

using CGWindowID = std::uint32_t;
inline constexpr CGWindowID kCGNullWindowID = 0;

using CGWindowListOption = std::uint32_t;
inline constexpr CGWindowListOption kCGWindowListOptionAll = 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenOnly = 1 << 0;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenAboveWindow = 1 << 1;
inline constexpr CGWindowListOption kCGWindowListOptionOnScreenBelowWindow = 1 << 2;
inline constexpr CGWindowListOption kCGWindowListOptionIncludingWindow = 1 << 3;
inline constexpr CGWindowListOption kCGWindowListExcludeDesktopElements = 1 << 4;

using CGWindowImageOption = std::uint32_t;
inline constexpr CGWindowImageOption kCGWindowImageDefault = 0;

// Keys of a window description.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";      // integer
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";        // integer, 0 for normal windows
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";  // boolean
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";  // integer
inline constexpr const char* kCGWindowName = "kCGWindowName";          // text

// An array of window dictionaries; none without a display, and for the
// options relative to one window, which no caller here uses.
// kCGWindowListExcludeDesktopElements leaves out the desktop's own windows
// (window type desktop).
std::optional<AnyArray> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

// What the screen shows inside `screenBounds` (root-window pixels, origin
// top-left), as an opaque image. Only the whole screen's picture
// (kCGWindowListOptionOnScreenOnly with kCGNullWindowID) is made; null for
// other options, without a display, for bounds outside the screen and while
// screen capture is denied.
CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption imageOption);
