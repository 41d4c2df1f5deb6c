#pragma once
// Being told that light or dark appearance changed, through closures kept
// on the object, each answered with true for dark:
//
// - a responder's system handler: on every "AppleInterfaceThemeChangedNotification"
//   of the distributed centre, with the system's choice (SystemIsDarkTheme:
//   the desktop's, else the global preference "AppleInterfaceStyle");
// - a responder's application handler: on every change of the application's
//   effective appearance;
// - a view's handler: at once when set, then whenever the view's effective
//   appearance changes (reached through the view's own handling of the
//   change, so an override that skips the inherited one bypasses it).
//
// Setting a responder handler registers one observer the first time and
// keeps it for later closures; setting none ends the registration. The
// observer holds the responder weakly. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "AppKit/NSResponder.h"
#include "AppKit/NSView.h"

namespace zr {

using ResponderThemeHandler = std::function<void(NSResponder& responder, bool isDark)>;
using ViewThemeHandler = std::function<void(NSView& view, bool isDark)>;

ResponderThemeHandler systemThemeChangedHandler(const NSResponder& responder);
void setSystemThemeChangedHandler(NSResponder& responder, ResponderThemeHandler handler);
ResponderThemeHandler appThemeChangedHandler(const NSResponder& responder);
void setAppThemeChangedHandler(NSResponder& responder, ResponderThemeHandler handler);
ViewThemeHandler themeChangedHandler(const NSView& view);
void setThemeChangedHandler(NSView& view, ViewThemeHandler handler);

namespace detail {
// The application's effective appearance changed (or another of its
// observed values, named by the key path). Whoever changes the
// application's appearance reports it here, in place of key-value
// observation of the application object: each application observer then
// reads the application's appearance.
void applicationDidChangeValueForKey(const std::string& keyPath);
}  // namespace detail

}  // namespace zr
