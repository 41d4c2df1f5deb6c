// The three permission checks and the settings pages that grant them.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "AppKit/CGEvent.h"
#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspace.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "ApplicationServices/CGWindowList.h"
#include "ApplicationServices/PrivacyPermissions.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/PlatformSettings.h"
#include "Foundation/UserDatabase.h"
#include "ZrPermissionManager/WindowOwnerPID.h"
#include "ZrPermissionManager/ZrPermissionManager.h"

namespace {

constexpr const char* kAccessibilityPage = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* kScreenCapturePage = "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
constexpr const char* kFullDiskAccessPage = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

void openPage(const char* address) {
    if (auto url = NSURL::URLWithString(address)) NSWorkspace::sharedWorkspace()->openURL(url);
}

std::string probeHome() {
    if (!std::getenv("APP_SANDBOX_CONTAINER_ID")) return NSHomeDirectory();
    // A sandboxed home is the container; the probe needs the user's own.
    auto record = userRecordForID(::getuid());
    if (!record) {
        std::fprintf(stderr, "Fatal error: Failed to retrieve home directory in sandbox mode.\n");
        std::abort();
    }
    return record->home;
}

}  // namespace

bool ZrPermissionManager::isAccessibilityAuthorized() const { return AXIsProcessTrusted(); }

bool ZrPermissionManager::isFullDiskAccessAuthorized() const {
    const std::string home = probeHome();
    const std::string probes[] = {
        home + "/Library/Safari/CloudTabs.db",
        home + "/Library/Safari/Bookmarks.plist",
        PlatformPath("/Library/Application Support/com.apple.TCC/TCC.db"),
        PlatformPath("/Library/Preferences/com.apple.TimeMachine.plist"),
    };
    for (const auto& path : probes)
        if (PrivacyGuardedFileOpens(path)) return true;
    return false;
}

bool ZrPermissionManager::isScreenCaptureAuthorized() const {
    if (!NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({10, 15, 0})) return true;
    const pid_t own = NSProcessInfo::processInfo()->processIdentifier();
    auto windows = CGWindowListCopyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    if (!windows) return false;
    for (const Any& window : *windows)
        if (!window.asDictionary()) return false;
    // Only whether a name is there is looked at: names and owners are
    // neither kept nor logged.
    for (const Any& window : *windows) {
        const AnyDictionary& description = *window.asDictionary();
        if (!description.count(kCGWindowName)) continue;
        auto found = description.find(kCGWindowOwnerPID);
        if (found == description.end()) continue;
        auto pid = zr::permission::windowOwnerPID(found->second);
        if (!pid || *pid == own) continue;
        auto application = NSRunningApplication::runningApplicationWithProcessIdentifier(*pid);
        if (!application) continue;
        auto executable = application->executableURL();
        if (!executable) continue;
        if (executable->lastPathComponent() != "Dock") return true;
    }
    return false;
}

void ZrPermissionManager::openPrivacyAccessibilitySetting() {
    openPage(kAccessibilityPage);
    // The left-button release goes through the platform, whose setting can
    // keep synthetic mouse events off the screen.
    if (auto now = CGEventCreate(nullptr))
        if (auto up = CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, CGEventGetLocation(now),
                                              kCGMouseButtonLeft))
            CGEventPost(kCGHIDEventTap, up);
}

void ZrPermissionManager::openScreenCaptureSetting() {
    // Asking for a picture of the screen is what lists the application on
    // the page; the picture itself is dropped at once.
    (void)CGWindowListCreateImage({{0, 0}, {1, 1}}, kCGWindowListOptionOnScreenOnly, kCGNullWindowID,
                                  kCGWindowImageDefault);
    openPage(kScreenCapturePage);
}

void ZrPermissionManager::openFullDiskAccessSetting() { openPage(kFullDiskAccessPage); }
