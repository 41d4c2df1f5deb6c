/*
 * Asks the main bundle first; the process name serves only when it has no identifier.
 */
#include "AppKit/ApplicationIdentifier.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSProcessInfo.h"

std::string currentApplicationIdentifier() {
    if (auto id = NSBundle::mainBundle()->bundleIdentifier()) return *id;
    return NSProcessInfo::processInfo()->processName();
}
