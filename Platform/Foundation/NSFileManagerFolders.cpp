// Standard folders of the file manager.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/StandardDirectories.h"

// Turns what standardFolders finds into folder URLs, and makes private scratch folders for
// replacing an item. URLsForDirectory returns the whole list, empty when nothing matches, while
// URLForDirectory takes the first entry and can create it on disk. The item-replacement case
// branches off before that lookup, because its folder depends on where the given item lives rather
// than on a domain.
std::vector<NSURLPtr> NSFileManager::URLsForDirectory(NSSearchPathDirectory directory,
                                                      unsigned long domainMask) const {
    std::vector<NSURLPtr> urls;
    for (const auto& folder : standardFolders(directory, domainMask))
        urls.push_back(NSURL::fileURLWithPath(folder.path, true));
    return urls;
}

NSURLPtr NSFileManager::URLForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domain,
                                        const NSURLPtr& appropriateForURL, bool create, NSErrorPtr* error) const {
    if (directory == NSItemReplacementDirectory) {
        // A fresh private folder on the file system of the given item: the
        // temporary folder when it is on that file system, else the item's
        // own folder.
        if (!appropriateForURL || !appropriateForURL->isFileURL()) {
            NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError));
            return nullptr;
        }
        std::string itemFolder = NSString::stringByDeletingLastPathComponent(appropriateForURL->path());
        if (itemFolder.empty()) itemFolder = currentDirectoryPath();
        std::string temporary = NSTemporaryDirectory();
        FileStat near, temp;
        std::string base = itemFolder;
        // The temporary folder wins only when both lookups succeed and the device numbers agree;
        // otherwise the item's own folder stays, so that a later rename into place need not cross
        // file systems.
        if (fileStatAt(AT_FDCWD, itemFolder, true, near) == 0 && fileStatAt(AT_FDCWD, temporary, true, temp) == 0 &&
            near.device == temp.device)
            base = temporary;
        // mkdtemp overwrites the six X's in this string, so afterwards `pattern` is the real path
        // of the new folder, which has mode 0700.
        std::string pattern =
            NSString::stringByAppendingPathComponent(base, ".item-replacement-" + std::to_string(::getpid()) + "-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            NSErrorSet(error, fileError(FileOperation::write, errno, pattern));
            return nullptr;
        }
        return NSURL::fileURLWithPath(pattern, true);
    }

    auto folders = standardFolders(directory, domain);
    if (folders.empty()) {
        NSErrorSet(error, fileError(FileOperation::read, ENOENT, ""));
        return nullptr;
    }
    // Later matches are ignored, and an existing folder passes the creation step without error.
    const std::string& path = folders.front().path;
    if (create && !createDirectoryAtPath(path, true, std::nullopt, error)) return nullptr;
    return NSURL::fileURLWithPath(path, true);
}
