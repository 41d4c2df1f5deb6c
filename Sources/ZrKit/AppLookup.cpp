/*
 * Finds installed copies of an application and reads values from their information dictionaries.
 * The forms taking an identifier let AppUrl choose one copy and pass its URL to the form that
 * opens the bundle, so they all describe the same choice. AppUrl itself ranks candidates with the
 * URL form of AppVersion; that form must therefore never call AppUrl, or the two would recurse
 * without end. AppIsRunning asks about processes and needs no copy on disk.
 */
#include <algorithm>

#include "AppKit/ApplicationDirectory.h"
#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/PlatformSettings.h"
#include "ZrKit/AppInfo.h"

namespace {

// Copies in the developer tools' build folders are not installed copies.
bool isBuildProduct(const NSURLPtr& url) { return url->path().find("/Library/Developer/Xcode/") != std::string::npos; }

// A copy without a readable version counts as "0" and so ranks behind one of version 1.0.
std::string versionForSorting(const NSURLPtr& url) { return AppVersion(url).value_or("0"); }

}  // namespace

NSURLPtr AppUrl(const std::string& bundleId) {
    const auto workspace = NSWorkspace::sharedWorkspace();
    // Before version 12 the workspace is asked for its single choice. If that is a build product
    // the result is null, even when another copy exists elsewhere.
    if (!NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({12, 0, 0})) {
        NSURLPtr url = workspace->URLForApplicationWithBundleIdentifier(bundleId);
        return url && !isBuildProduct(url) ? url : nullptr;
    }
    std::vector<NSURLPtr> candidates = workspace->URLsForApplicationsWithBundleIdentifier(bundleId);
    std::erase_if(candidates, isBuildProduct);
    // Newest first; copies of equal version keep the system's order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const NSURLPtr& a, const NSURLPtr& b) {
        // The comparison must be strict: with >= two equal versions would each come before the
        // other, which std::stable_sort does not allow.
        return ApplicationDirectory::compareVersions(versionForSorting(a), versionForSorting(b)) > 0;
    });
    if (candidates.empty()) return nullptr;
    const std::string applications = PlatformPath("/Applications");
    // The list is newest first, so the first hit is the newest copy there. With 3.0 in Downloads
    // and 2.0 and 1.0 in /Applications, 2.0 is chosen.
    for (const auto& candidate : candidates)
        if (candidate->path().starts_with(applications)) return candidate;
    return candidates.front();
}

bool AppIsInstalled(const std::string& bundleId) {
    NSURLPtr url = AppUrl(bundleId);
    // The workspace can still know a copy whose files are gone, so the disk is checked too.
    return url && NSFileManager::defaultManager()->fileExistsAtPath(url->path());
}

std::optional<std::string> AppVersion(const std::string& bundleId) {
    NSURLPtr url = AppUrl(bundleId);
    return url ? AppVersion(url) : std::nullopt;
}

std::optional<std::string> AppVersion(const NSURLPtr& appUrl) {
    return AppInfoValue("CFBundleShortVersionString", appUrl);
}

std::optional<std::string> AppInfoValue(const std::string& key, const std::string& bundleId) {
    NSURLPtr url = AppUrl(bundleId);
    return url ? AppInfoValue(key, url) : std::nullopt;
}

std::optional<std::string> AppInfoValue(const std::string& key, const NSURLPtr& appUrl) {
    if (!appUrl) return std::nullopt;
    auto bundle = NSBundle::bundleWithURL(appUrl->absoluteString());
    if (!bundle) return std::nullopt;
    const auto& info = bundle->infoDictionary();
    auto found = info.find(key);
    if (found == info.end()) return std::nullopt;
    const std::string* text = found->second.asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

bool AppIsRunning(const std::string& bundleId) {
    return !NSRunningApplication::runningApplicationsWithBundleIdentifier(bundleId).empty();
}
