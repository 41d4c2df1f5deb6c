// Removing, moving, copying, replacing and trashing items.

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileStat.h"
#include "Foundation/FileTree.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/URLParts.h"
#include "Foundation/XDGDirectories.h"

namespace {

// Carries out the operations that change items on disk, built from a few shared helpers. Paths are
// first split by openParent into an open parent folder and a last name, and later calls work
// relative to that descriptor. Moving tries a rename and falls back to copy and remove across file
// systems; replacing and trashing reuse that move. The URL variants check the scheme first and
// then pass plain paths on. Errors are filled in where they occur, so callers just return false.
bool requireFileURL(const NSURLPtr& url, long code, NSErrorPtr* error) {
    if (url && url->isFileURL()) return true;
    AnyDictionary info;
    if (url) info[NSURLErrorKey] = url;
    NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, code, std::move(info)));
    return false;
}

// Whether the folder `folder` is `item` or lies inside it, found by climbing
// ".." from the folder to the root.
bool folderIsInside(int folder, const FileStat& item) {
    // Items are compared by device and inode, so differently spelled paths or links on the way
    // cannot hide a match. Copying /a to /a/b/c starts here with /a/b, climbs to /a, matches and
    // yields true. The depth limit bounds the climb, and a folder that cannot be opened or
    // examined counts as not inside.
    UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current && depth < 4096; ++depth) {
        FileStat here, parent;
        if (fileStatAt(current.get(), "", false, here) != 0) return false;
        if (here.device == item.device && here.inode == item.inode) return true;
        UniqueFd up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up || fileStatAt(up.get(), "", false, parent) != 0) return false;
        // At the root, ".." leads back to the root itself, so equal identities mean the climb is
        // over.
        if (parent.device == here.device && parent.inode == here.inode) return false;  // the root
        current = std::move(up);
    }
    return false;
}

// Copies source to destination (which must not exist); a failed copy is
// undone. Returns 0 or the error and where it happened.
TreeFailure copyItem(ParentAndName& source, const std::string& sourcePath, ParentAndName& destination,
                     const std::string& destinationPath) {
    bool created = false;
    TreeFailure result = copyEntryAt(source.folder.get(), source.name, sourcePath, destination.folder.get(),
                                     destination.name, destinationPath, created);
    // `created` guards the cleanup: without it, a copy that failed before making anything could
    // delete an item somebody else put under that name. The cleanup's own result is dropped so
    // that the first error is the one reported.
    if (result.error && created) (void)removeEntryAt(destination.folder.get(), destination.name, destinationPath);
    return result;
}

int renameNoReplace(ParentAndName& from, ParentAndName& to) {
    if (::renameat2(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Saved at once, since later calls may overwrite errno.
    int e = errno;
    // EINVAL also comes back when a folder is moved into itself; the plain rename below then fails
    // with the same error, so that case is still reported.
    if (e != EINVAL && e != ENOSYS) return e;
    // File systems without the no-replace flag: look first, then rename.
    FileStat existing;
    if (fileStatAt(to.folder.get(), to.name, false, existing) == 0) return EEXIST;
    if (::renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) != 0) return errno;
    return 0;
}

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    // Local time without a zone suffix, in the form the trash record's DeletionDate uses; the 19
    // characters and the terminator fit the buffer.
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

}  // namespace

bool NSFileManager::removeItemAtPath(const std::string& path, NSErrorPtr* error) const {
    ParentAndName item;
    // Only the parent is opened, so a symbolic link as the last name is removed itself and its
    // target stays.
    if (int e = openParent(path, item)) {
        NSErrorSet(error, fileError(FileOperation::remove, e, path));
        return false;
    }
    TreeFailure result = removeEntryAt(item.folder.get(), item.name, path);
    // The reported path comes from the failing entry, which can lie deep inside the folder that
    // was asked for.
    if (result.error) NSErrorSet(error, fileError(FileOperation::remove, result.error, result.path));
    return result.error == 0;
}

bool NSFileManager::removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error) const {
    // The order matters: the check rejects a null URL before `url->path()` is evaluated, and it
    // has already set the error when it fails.
    return requireFileURL(url, NSFileWriteUnsupportedSchemeError, error) && removeItemAtPath(url->path(), error);
}

bool NSFileManager::moveItemAtPath(const std::string& source, const std::string& destination,
                                   NSErrorPtr* error) const {
    auto fail = [&](int e) {
        NSErrorSet(error, fileError(FileOperation::move, e, source, destination));
        return false;
    };
    ParentAndName from, to;
    if (int e = openParent(source, from)) return fail(e);
    if (int e = openParent(destination, to)) return fail(e);
    FileStat info;
    // Looks at the item itself, so a dangling link can be moved and a missing source is reported
    // before anything is tried.
    if (int e = fileStatAt(from.folder.get(), from.name, false, info)) return fail(e);

    int e = renameNoReplace(from, to);
    // Success and every error but EXDEV end here; `fail` returns false, so the expression is true
    // just for e == 0.
    if (e != EXDEV) return e == 0 || fail(e);

    // Another file system: copy, then remove the original. A failed copy
    // leaves the original alone; a failed removal leaves both.
    FileStat existing;
    // EXDEV tells nothing about the destination, and copyItem requires that it does not exist.
    if (fileStatAt(to.folder.get(), to.name, false, existing) == 0) return fail(EEXIST);
    TreeFailure copied = copyItem(from, source, to, destination);
    if (copied.error) return fail(copied.error);
    // Runs only after a complete copy, because from here on the source may be partly gone and the
    // copy is the one whole version.
    TreeFailure removed = removeEntryAt(from.folder.get(), from.name, source);
    if (removed.error) return fail(removed.error);
    return true;
}

bool NSFileManager::moveItemAtURL(const NSURLPtr& source, const NSURLPtr& destination, NSErrorPtr* error) const {
    return requireFileURL(source, NSFileWriteUnsupportedSchemeError, error) &&
           requireFileURL(destination, NSFileWriteUnsupportedSchemeError, error) &&
           moveItemAtPath(source->path(), destination->path(), error);
}

bool NSFileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                   NSErrorPtr* error) const {
    ParentAndName from, to;
    FileStat info, existing;
    // The two steps share `e`, so the lookup is skipped once opening the parent fails. Trouble
    // with the source is reported as a read error, trouble with the destination as a copy error.
    int e = openParent(source, from);
    if (!e) e = fileStatAt(from.folder.get(), from.name, false, info);
    if (e) {
        NSErrorSet(error, fileError(FileOperation::read, e, source));
        return false;
    }
    auto fail = [&](int e) {
        NSErrorSet(error, fileError(FileOperation::copy, e, source, destination));
        return false;
    };
    if (int e = openParent(destination, to)) return fail(e);
    // Links are not followed here, so even a dangling link at the destination counts as existing.
    if (fileStatAt(to.folder.get(), to.name, false, existing) == 0) return fail(EEXIST);
    // A folder copied into itself would grow while it is being read.
    if (info.isDirectory() && folderIsInside(to.folder.get(), info)) return fail(EINVAL);

    TreeFailure copied = copyItem(from, source, to, destination);
    if (!copied.error) return true;
    // `atSource` tells which side failed: a source failure names the entry that could not be read,
    // anything else names the two top-level paths.
    if (copied.atSource)
        NSErrorSet(error, fileError(FileOperation::read, copied.error, copied.path));
    else
        fail(copied.error);
    return false;
}

bool NSFileManager::copyItemAtURL(const NSURLPtr& source, const NSURLPtr& destination, NSErrorPtr* error) const {
    return requireFileURL(source, NSFileReadUnsupportedSchemeError, error) &&
           requireFileURL(destination, NSFileWriteUnsupportedSchemeError, error) &&
           copyItemAtPath(source->path(), destination->path(), error);
}

bool NSFileManager::replaceItemAtURL(const NSURLPtr& original, const NSURLPtr& newItem,
                                     const std::optional<std::string>& backupItemName, unsigned long options,
                                     NSURLPtr* resultingURL, NSErrorPtr* error) const {
    if (!requireFileURL(original, NSFileWriteUnsupportedSchemeError, error) ||
        !requireFileURL(newItem, NSFileReadUnsupportedSchemeError, error))
        return false;
    const std::string originalPath = original->path();
    std::string newPath = newItem->path();
    auto fail = [&](int e, const std::string& path) {
        NSErrorSet(error, fileError(FileOperation::write, e, path));
        return false;
    };

    ParentAndName target, replacement;
    if (int e = openParent(originalPath, target)) return fail(e, originalPath);
    if (int e = openParent(newPath, replacement)) return fail(e, newPath);
    FileStat originalInfo, newInfo;
    if (int e = fileStatAt(replacement.folder.get(), replacement.name, false, newInfo)) {
        NSErrorSet(error, fileError(FileOperation::read, e, newPath));
        return false;
    }
    // Any failed lookup counts as no original. Nothing is overwritten by that, as the branch for
    // this case renames with renameNoReplace, which returns EEXIST if an item is there after all.
    const bool originalExists = fileStatAt(target.folder.get(), target.name, false, originalInfo) == 0;

    // The swap needs both items on one file system: bring the new item into
    // the original's folder first when it lives elsewhere.
    FileStat targetFolder;
    if (fileStatAt(target.folder.get(), "", false, targetFolder) == 0 && targetFolder.device != newInfo.device) {
        // For an original /docs/a.txt the staged name is /docs/.a.txt.replacement. The move
        // refuses to overwrite, so an item already under that name makes the replacement fail.
        std::string staged = NSString::stringByAppendingPathComponent(
            NSString::stringByDeletingLastPathComponent(originalPath), "." + target.name + ".replacement");
        if (!moveItemAtPath(newPath, staged, error)) return false;
        newPath = staged;
        // Must be reopened, since the renames below work through `replacement` and would otherwise
        // still refer to the place the item has left. `newInfo` is not refreshed; only its file
        // type is read from here on.
        if (int e = openParent(newPath, replacement)) return fail(e, newPath);
    }

    if (originalExists && !(options & NSFileManagerItemReplacementUsingNewMetadataOnly) &&
        !newInfo.isSymbolicLink()) {
        std::string procPath;
        // An O_PATH descriptor pins the item without needing read permission, but fchmod does not
        // accept one, hence the detour through /proc/self/fd. Links are left out above because
        // they have no permissions of their own to set.
        UniqueFd node(::openat(replacement.folder.get(), replacement.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (node) {
            procPath = "/proc/self/fd/" + std::to_string(node.get());
            // Owner first, then mode: chown can clear the set-user-ID and set-group-ID bits, which
            // the chmod after it restores. Both are best effort, and a failure does not stop the
            // replacement.
            if (::geteuid() == 0) (void)::chown(procPath.c_str(), originalInfo.uid, originalInfo.gid);
            (void)::chmod(procPath.c_str(), originalInfo.mode & 07777);
        }
    }

    if (!originalExists) {
        if (int e = renameNoReplace(replacement, target)) return fail(e, originalPath);
    } else if (::renameat2(replacement.folder.get(), replacement.name.c_str(), target.folder.get(),
                           target.name.c_str(), RENAME_EXCHANGE) == 0) {
        // The original now sits at the new item's old name.
        const std::string oldPath = newPath;
        // From here the new content is already in place, so an error returned below concerns only
        // what happens to the old item. `replacement` now names that old item.
        if (backupItemName && !backupItemName->empty()) {
            if (::renameat(replacement.folder.get(), replacement.name.c_str(), target.folder.get(),
                           backupItemName->c_str()) != 0)
                return fail(errno, oldPath);
            if (!(options & NSFileManagerItemReplacementWithoutDeletingBackupItem))
                (void)removeEntryAt(target.folder.get(), *backupItemName, *backupItemName);
        } else {
            // Without a backup name the old item is deleted from the new item's former place,
            // including everything in it if it is a folder.
            TreeFailure removed = removeEntryAt(replacement.folder.get(), replacement.name, oldPath);
            if (removed.error) return fail(removed.error, removed.path);
        }
    } else {
        // No exchange on this file system: a plain rename replaces files and
        // empty folders in one step.
        if (backupItemName && !backupItemName->empty() &&
            ::linkat(target.folder.get(), target.name.c_str(), target.folder.get(), backupItemName->c_str(), 0) != 0)
            return fail(errno, originalPath);
        // If a backup was asked for, the hard link made above keeps the original's data reachable
        // once this rename takes over its name. Folders cannot be hard-linked, so a folder with a
        // backup name has already failed by now.
        if (::renameat(replacement.folder.get(), replacement.name.c_str(), target.folder.get(), target.name.c_str()) !=
            0)
            return fail(errno, originalPath);
        if (backupItemName && !backupItemName->empty() &&
            !(options & NSFileManagerItemReplacementWithoutDeletingBackupItem))
            (void)::unlinkat(target.folder.get(), backupItemName->c_str(), 0);
    }
    // The result sits at the original's path, whichever branch was taken.
    if (resultingURL) *resultingURL = NSURL::fileURLWithPath(originalPath);
    return true;
}

bool NSFileManager::trashItemAtURL(const NSURLPtr& url, NSURLPtr* resultingURL, NSErrorPtr* error) const {
    if (!requireFileURL(url, NSFileWriteUnsupportedSchemeError, error)) return false;
    const std::string path = NSString::stringByStandardizingPath(url->path());
    FileStat info;
    // The item itself is examined, so a dangling link can be trashed too.
    if (int e = fileStatAt(AT_FDCWD, path, false, info)) {
        NSErrorSet(error, fileError(FileOperation::remove, e, path));
        return false;
    }
    const std::string trash = XDG::dataHome() + "/Trash";
    // Mode 0700 goes to the folders made here; ones that already exist are accepted.
    if (!createDirectoryAtPath(trash + "/files", true, AnyDictionary{{NSFilePosixPermissions, 0700}}, error) ||
        !createDirectoryAtPath(trash + "/info", true, AnyDictionary{{NSFilePosixPermissions, 0700}}, error))
        return false;

    // Claim a name by creating its record first (O_EXCL), as the trash rules
    // ask, then move the item under that name.
    const std::string name = NSString::lastPathComponent(path);
    // Split so that a number can go before the extension: a second report.txt becomes "report
    // 2.txt", a third "report 3.txt".
    const std::string base = NSString::stringByDeletingPathExtension(name);
    const std::string extension = NSString::pathExtension(name);
    // Percent-encoding keeps the path on one line even if a name contains a line break; a space
    // becomes %20.
    const std::string record = "[Trash Info]\nPath=" +
                               percentEncodeBytes(path, NSCharacterSet::URLPathAllowedCharacterSet()) +
                               "\nDeletionDate=" + localTimestamp() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        std::string candidate = attempt == 1 ? name
                                             : base + " " + std::to_string(attempt) +
                                                   (extension.empty() ? "" : "." + extension);
        std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        // O_EXCL lets exactly one process create a given record, so two trashing items of the same
        // name at once end up with different candidates.
        UniqueFd fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd) {
            // The name is taken, so the next number is tried; other errors would hit the following
            // candidates as well and end the attempt.
            if (errno == EEXIST) continue;
            NSErrorSet(error, fileError(FileOperation::write, errno, infoPath));
            return false;
        }
        if (::write(fd.get(), record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
            NSErrorSet(error, fileError(FileOperation::write, errno ? errno : EIO, infoPath));
            ::unlink(infoPath.c_str());
            return false;
        }
        const std::string destination = trash + "/files/" + candidate;
        FileStat taken;
        if (fileStatAt(AT_FDCWD, destination, false, taken) == 0) {
            // A left-over item without its record: leave it and go on.
            ::unlink(infoPath.c_str());
            continue;
        }
        // moveItemAtPath copies and removes when the trash is on another file system, and it sets
        // the error itself. On failure the record is taken back so that it does not describe an
        // item that never arrived.
        if (!moveItemAtPath(path, destination, error)) {
            ::unlink(infoPath.c_str());
            return false;
        }
        // The URL carries the name finally used, which may differ from the item's old one.
        if (resultingURL) *resultingURL = NSURL::fileURLWithPath(destination);
        return true;
    }
    // Reached when all 9,999 candidates, the plain name and the numbers 2 to 9999, were taken.
    NSErrorSet(error, fileError(FileOperation::write, EEXIST, trash));
    return false;
}
