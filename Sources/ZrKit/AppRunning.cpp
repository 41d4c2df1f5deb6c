/*
 * Goes through the workspace's list of running applications, skipping null entries, and stops at
 * the first one with the identifier.
 */
#include "ZrKit/AppRunning.h"

#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspace.h"

namespace zr {

bool isAppRunning(const std::string& bundleIdentifier) {
    for (const auto& app : NSWorkspace::sharedWorkspace()->runningApplications())
        if (app && app->bundleIdentifier() == bundleIdentifier) return true;
    return false;
}

}  // namespace zr
