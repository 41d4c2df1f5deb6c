/*
 * Turns a folder kind and a mask of domains into Linux paths. Three tables, one per domain, map a
 * kind to its paths and give an empty list for a kind they do not know; standardFolders joins the
 * lists whose domain bit is set and tags each path with its domain. User paths are worked out on
 * each call from the home directory and the XDG lookups, while local and system paths are
 * constants. No table serves the network domain, so its bit adds nothing.
 */
#include "Foundation/StandardDirectories.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/XDGDirectories.h"

namespace {

// Each application's own scripts folder, named after its identifier (the
// executable's name for a program without one).
std::string applicationScriptsFolder() {
    auto bundle = NSBundle::mainBundle();
    std::string name = bundle && bundle->bundleIdentifier() ? *bundle->bundleIdentifier() : std::string();
    // The name must be a single path component: a slash would add levels, "." would mean the
    // shared parent folder and ".." the data home itself. The empty test covers both a missing
    // bundle and a missing identifier.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        name = NSProcessInfo::processInfo()->processName();
    return XDG::dataHome() + "/Application Scripts/" + name;
}

std::vector<std::string> userFolders(NSSearchPathDirectory directory) {
    const std::string home = NSHomeDirectory();
    switch (directory) {
        case NSApplicationDirectory:
        case NSAllApplicationsDirectory:
            return {home + "/Applications"};
        case NSLibraryDirectory:
        case NSAllLibrariesDirectory:
        case NSApplicationSupportDirectory:
            // Library and application support share one folder here, so asking for either kind
            // gives the same path.
            return {XDG::dataHome()};
        case NSCachesDirectory:
            return {XDG::cacheHome()};
        case NSDocumentDirectory:
            return {XDG::userDirectory("DOCUMENTS", "Documents")};
        case NSDesktopDirectory:
            return {XDG::userDirectory("DESKTOP", "Desktop")};
        case NSDownloadsDirectory:
            return {XDG::userDirectory("DOWNLOAD", "Downloads")};
        case NSMoviesDirectory:
            return {XDG::userDirectory("VIDEOS", "Videos")};
        case NSMusicDirectory:
            return {XDG::userDirectory("MUSIC", "Music")};
        case NSPicturesDirectory:
            return {XDG::userDirectory("PICTURES", "Pictures")};
        case NSSharedPublicDirectory:
            return {XDG::userDirectory("PUBLICSHARE", "Public")};
        case NSTrashDirectory:
            return {XDG::dataHome() + "/Trash"};
        case NSApplicationScriptsDirectory:
            return {applicationScriptsFolder()};
        default:
            return {};
    }
}

std::vector<std::string> localFolders(NSSearchPathDirectory directory) {
    switch (directory) {
        case NSApplicationDirectory:
        case NSAllApplicationsDirectory:
            return {"/opt"};
        case NSLibraryDirectory:
        case NSAllLibrariesDirectory:
        case NSApplicationSupportDirectory:
            return {"/usr/local/share"};
        case NSCachesDirectory:
            return {"/var/cache"};
        case NSUserDirectory:
            return {"/home"};
        default:
            return {};
    }
}

std::vector<std::string> systemFolders(NSSearchPathDirectory directory) {
    switch (directory) {
        case NSLibraryDirectory:
        case NSAllLibrariesDirectory:
        case NSApplicationSupportDirectory:
            return {"/usr/share"};
        default:
            return {};
    }
}

}  // namespace

std::vector<StandardFolder> standardFolders(NSSearchPathDirectory directory, unsigned long domainMask) {
    std::vector<StandardFolder> folders;
    auto add = [&](NSSearchPathDomainMask domain, const std::vector<std::string>& paths) {
        if (!(domainMask & domain)) return;
        for (const auto& path : paths) folders.push_back({domain, path});
    };
    // The order of these calls is the order of the result. For NSApplicationDirectory with the
    // user and local bits set, the home's Applications folder comes first, then /opt. Each table
    // runs before add tests its bit, so the user lookups happen even when only system folders are
    // wanted.
    add(NSUserDomainMask, userFolders(directory));
    add(NSLocalDomainMask, localFolders(directory));
    add(NSSystemDomainMask, systemFolders(directory));
    return folders;
}
