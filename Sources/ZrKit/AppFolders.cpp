/*
 * Works out the application's own folders below the user's folders and creates them when asked.
 * Outside the sandbox a folder named after the application is added, which keeps its files apart
 * from those of others. The public functions pass AppIsSanbox() to the zr::detail ones, which take
 * the sandbox state as a parameter. DocumentPath, LibraryPath and CachePath keep their first
 * answer and do not make a folder again if it is deleted later; AppDirectoryPath checks the disk
 * at each call.
 */
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "ZrKit/AppEnvironment.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/BundleFacts.h"
#include "Foundation/NSBundle.h"

namespace {

// The last user-domain folder of the kind, tilde expanded; empty when the
// platform has none.
std::string userFolder(NSSearchPathDirectory kind) {
    auto folders = NSSearchPathForDirectoriesInDomains(kind, NSUserDomainMask, true);
    return folders.empty() ? std::string() : folders.back();
}

// Read once, as the bundle's facts are.
const std::string& mainFolderName() {
    static const std::string name = zr::detail::applicationFolderName(*NSBundle::mainBundle());
    return name;
}

// Makes the folder when it is not there; a failure leaves the path as it is.
std::string made(const std::string& path) {
    const auto& fm = NSFileManager::defaultManager();
    bool isDirectory = false;
    // A plain file at the path also leads here, though the folder cannot be made while the file
    // exists. The true argument creates missing parents, which "Data" needs when the application's
    // folder is not there yet.
    if (!fm->fileExistsAtPath(path, &isDirectory) || !isDirectory)
        fm->createDirectoryAtPath(path, true, std::nullopt);
    return path;
}

}  // namespace

namespace zr::detail {

std::string applicationFolderName(const NSBundle& bundle) {
    std::string identifier = bundleIdentifierText(bundle);
    return identifier.empty() ? bundleDisplayName(bundle) : identifier;
}

std::string documentPath(bool sandboxed) {
    if (sandboxed) return made(userFolder(NSDocumentDirectory));
    std::string folder = NSString::stringByAppendingPathComponent(userFolder(NSApplicationSupportDirectory),
                                                                  mainFolderName());
    return made(NSString::stringByAppendingPathComponent(folder, "Data"));
}

std::string appDirectoryPath(NSSearchPathDirectory kind, bool sandboxed) {
    std::string folder = userFolder(kind);
    if (!sandboxed) folder = NSString::stringByAppendingPathComponent(folder, mainFolderName());
    return made(folder);
}

}  // namespace zr::detail

const std::string& DocumentPath() {
    static const std::string path = zr::detail::documentPath(AppIsSanbox());
    return path;
}

std::string AppDirectoryPath(NSSearchPathDirectory kind) { return zr::detail::appDirectoryPath(kind, AppIsSanbox()); }

const std::string& LibraryPath() {
    static const std::string path = AppDirectoryPath(NSLibraryDirectory);
    return path;
}

const std::string& CachePath() {
    static const std::string path = AppDirectoryPath(NSCachesDirectory);
    return path;
}
