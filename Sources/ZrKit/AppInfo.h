#pragma once
// Facts about the running application and other installed applications, and
// ways to start another application: the chosen system appearance, the
// application's own folders and resources, finding applications by bundle
// identifier (best copy, version, info values, installed, running) and
// launching them by identifier, name or path.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURL.h"

// The user chose the dark system appearance: the desktop says so (as the
// application follows it once launched), else "AppleInterfaceStyle" of the
// global preferences is "dark", ignoring case. Read at every call. Main
// thread only.
bool SystemIsDarkTheme();
// The application's effective appearance matches dark rather than light.
// Needs the application object. Main thread only.
bool AppIsDarkTheme();

// The application's data folder: sandboxed, the user's Documents folder;
// otherwise <Application Support>/<bundle identifier, else app name>/Data.
// Made when missing (a failure is ignored); kept from the first use.
const std::string& DocumentPath();
// The user's folder of `kind`; outside the sandbox followed by the bundle
// identifier (else the app name). Made when missing.
std::string AppDirectoryPath(NSSearchPathDirectory kind);
// AppDirectoryPath of the Library and of the Caches folder; kept from the
// first use.
const std::string& LibraryPath();
const std::string& CachePath();
// The main bundle's resource of that name (no type).
std::optional<std::string> BundlePath(const std::string& name);

// The best installed copy of an application: copies in the developer tools'
// build folders do not count; among the others the newest version, a copy
// under /Applications first.
NSURLPtr AppUrl(const std::string& bundleId);
bool AppIsInstalled(const std::string& bundleId);
// "CFBundleShortVersionString" of the copy AppUrl finds, or of the
// application at a URL.
std::optional<std::string> AppVersion(const std::string& bundleId);
std::optional<std::string> AppVersion(const NSURLPtr& appUrl);
// A text value of the information dictionary of the copy AppUrl finds, or of
// the application at a URL; none when it is missing or not text.
std::optional<std::string> AppInfoValue(const std::string& key, const std::string& bundleId);
std::optional<std::string> AppInfoValue(const std::string& key, const NSURLPtr& appUrl);
// A process of the application runs.
bool AppIsRunning(const std::string& bundleId);

// Starts the application unless it runs already (then completion(true) at
// once). The completion, when given, is called exactly once: on the main
// queue after a launch, else before the call returns.
void RunAppWithBundleID(const std::string& bundleId, const std::optional<std::vector<std::string>>& arguments,
                        bool activates, std::function<void(bool)> completion);
// Starts the application of that name unless one of that name runs; then
// calls `success` (after `delay` seconds on the main queue when delay > 0,
// else at once). A launch that fails calls nothing.
void RunAppWithName(const std::string& name, double delay, std::function<void()> success);
// Opens the application at `path`; completion(true) when it runs.
void RunAppAtPath(const std::string& path, std::function<void(bool)> completion);

class NSBundle;

namespace zr::detail {
// The name of the application's folders: the bundle's identifier, else its
// display name (localised first), else its name (localised first).
std::string applicationFolderName(const NSBundle& bundle);
// Whether an appearance name reads "dark", ignoring case.
bool isDarkStyle(const std::string& style);
// The data folder as DocumentPath makes it, afresh, for either sandbox state.
std::string documentPath(bool sandboxed);
// AppDirectoryPath afresh, for either sandbox state.
std::string appDirectoryPath(NSSearchPathDirectory kind, bool sandboxed);
}  // namespace zr::detail
