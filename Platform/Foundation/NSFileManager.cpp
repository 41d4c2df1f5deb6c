/*
 * Queries and changes file system items by path, mostly through direct system calls. Where a
 * method takes an error argument, the errno is turned into an error value by fileError(), labelled
 * as a read, write or modify operation; the others report only a bool or an empty result.
 * Attribute changes from setAttributes(), createDirectoryAtPath() and createFileAtPath() all run
 * through applyAttributes(), which answers with an errno or 0. Several methods treat an empty path
 * as ENOENT without asking the system.
 */
#include "Foundation/NSFileManager.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileItemFacts.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSString.h"
#include "Foundation/SystemString.h"
#include "Foundation/UserDatabase.h"

namespace {

// Accepts a signed value only when it is not negative; -1 would otherwise turn into the largest
// unsigned number.
std::optional<unsigned long long> unsignedValue(const Any& value) {
    if (auto* u = value.asUnsigned()) return *u;
    if (auto* i = value.asInteger(); i && *i >= 0) return static_cast<unsigned long long>(*i);
    return std::nullopt;
}

bool hasKey(const AnyDictionary& dictionary, const char* key) { return dictionary.count(key) != 0; }

// The owner or group an attribute dictionary asks for: the id wins over the
// name; -1 (no change) when neither is given. False for an unknown name.
template <class Id, class Lookup>
bool requestedId(const AnyDictionary& attributes, const char* idKey, const char* nameKey, Id& out, Lookup byName) {
    out = static_cast<Id>(-1);
    if (auto it = attributes.find(idKey); it != attributes.end()) {
        auto value = unsignedValue(it->second);
        // An id of the wrong kind fails outright, even when a usable name is given as well.
        if (!value) return false;
        out = static_cast<Id>(*value);
        return true;
    }
    if (auto it = attributes.find(nameKey); it != attributes.end()) {
        auto* name = it->second.asString();
        if (!name) return false;
        auto found = byName(*name);
        if (!found) return false;
        out = *found;
    }
    return true;
}

// Returns 0 or an errno and stops at the first failure, leaving earlier changes in place. Both
// names are resolved before anything is touched, so an unknown owner or group changes nothing.
// Ownership comes before permissions because a change of owner can clear the set-user-ID and
// set-group-ID bits, which the later fchmodat then sets as asked.
int applyAttributes(const AnyDictionary& attributes, const std::string& path) {
    uid_t uid;
    gid_t gid;
    if (!requestedId(attributes, NSFileOwnerAccountID, NSFileOwnerAccountName, uid, [](const std::string& name) {
            auto user = userRecordForName(name);
            return user ? std::optional<uid_t>(user->uid) : std::nullopt;
        }))
        return EINVAL;
    if (!requestedId(attributes, NSFileGroupOwnerAccountID, NSFileGroupOwnerAccountName, gid,
                     [](const std::string& name) { return groupIDForName(name); }))
        return EINVAL;
    // Both ids go into one call; the one still at -1 is left as it is by the system.
    if (uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) {
        if (::fchownat(AT_FDCWD, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    }
    if (auto it = attributes.find(NSFilePosixPermissions); it != attributes.end()) {
        auto mode = unsignedValue(it->second);
        // 07777 covers the nine permission bits plus set-user-ID, set-group-ID and sticky.
        // Anything above, such as file type bits, is refused rather than masked off.
        if (!mode || *mode > 07777) return EINVAL;
        // Never through a link: Linux keeps no permissions of a link's own,
        // and changing its target would act on an item nobody named.
        if (::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(*mode), AT_SYMLINK_NOFOLLOW) != 0) return errno;
    }
    if (auto it = attributes.find(NSFileModificationDate); it != attributes.end()) {
        auto* date = it->second.asDate();
        if (!date) return EINVAL;
        double seconds = date->timeIntervalSince1970();
        // Rounding down keeps the nanoseconds from going negative for dates before 1970: -1.25
        // becomes -2 seconds plus 750000000 ns.
        double whole = std::floor(seconds);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The bounds lie just inside the 64-bit range, beyond which the cast to time_t would be
        // undefined.
        if (!(whole > -9.2e18 && whole < 9.2e18)) return EINVAL;
        timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time untouched.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(whole);
        times[1].tv_nsec = static_cast<long>((seconds - whole) * 1e9);
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    }
    // Linux file systems set the birth time themselves.
    if (hasKey(attributes, NSFileCreationDate)) return EOPNOTSUPP;
    return 0;
}

}  // namespace

const std::shared_ptr<NSFileManager>& NSFileManager::defaultManager() {
    // Never destroyed: workers may still use it while the process exits.
    static const auto& manager = *new std::shared_ptr<NSFileManager>(std::make_shared<NSFileManager>());
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path) const { return fileExistsAtPath(path, nullptr); }

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat info {};
    const char* cPath = systemString(path);
    // stat(2) follows links, so a link whose target is gone counts as missing. `isDirectory` is
    // written only on success; callers must not read it after false.
    if (path.empty() || !cPath || ::stat(cPath, &info) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool NSFileManager::isReadableFileAtPath(const std::string& path) const {
    // access(2) judges by the real user id, not the effective one, and follows links.
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool NSFileManager::isWritableFileAtPath(const std::string& path) const {
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

bool NSFileManager::isExecutableFileAtPath(const std::string& path) const {
    // For a folder, X_OK means it may be searched, so a folder can count as executable here.
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

// Removing an item changes its folder, so what counts is write and search permission on the
// parent, not the item's own mode.
bool NSFileManager::isDeletableFileAtPath(const std::string& path) const {
    FileStat item, folder;
    if (path.empty() || fileStatAt(AT_FDCWD, path, false, item) != 0) return false;
    std::string holder = NSString::stringByDeletingLastPathComponent(path);
    // A bare name such as "a.txt" has no folder part and lives in the current directory.
    const std::string parent = holder.empty() ? std::string(1, '.') : holder;
    if (::access(parent.c_str(), W_OK | X_OK) != 0 || fileStatAt(AT_FDCWD, parent, true, folder) != 0) return false;
    // In a folder with the sticky bit, such as /tmp, write permission is not enough: only root,
    // the folder's owner or the item's owner may remove an entry.
    if (!(folder.mode & S_ISVTX)) return true;
    uid_t user = ::getuid();
    return user == 0 || user == folder.uid || user == item.uid;
}

std::optional<AnyDictionary> NSFileManager::attributesOfItemAtPath(const std::string& path, NSErrorPtr* error) const {
    FileStat info;
    if (int e = path.empty() ? ENOENT : fileStatAt(AT_FDCWD, path, false, info)) {
        NSErrorSet(error, fileError(FileOperation::read, e, path));
        return std::nullopt;
    }
    return fileAttributesFromStat(info);
}

std::optional<AnyDictionary> NSFileManager::attributesOfFileSystemForPath(const std::string& path,
                                                                          NSErrorPtr* error) const {
    struct statvfs volume {};
    FileStat info;
    int e = path.empty() ? ENOENT : (::statvfs(path.c_str(), &volume) != 0 ? errno : 0);
    // Needed only for the device number; skipped when statvfs has already failed, so the first
    // errno is the one reported.
    if (!e) e = fileStatAt(AT_FDCWD, path, true, info);
    if (e) {
        NSErrorSet(error, fileError(FileOperation::read, e, path));
        return std::nullopt;
    }
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. The free size
    // uses f_bavail, which leaves out blocks reserved for the superuser.
    const unsigned long long unit = volume.f_frsize;
    return AnyDictionary{
        {NSFileSystemSize, static_cast<unsigned long long>(volume.f_blocks) * unit},
        {NSFileSystemFreeSize, static_cast<unsigned long long>(volume.f_bavail) * unit},
        {NSFileSystemNodes, static_cast<unsigned long long>(volume.f_files)},
        {NSFileSystemFreeNodes, static_cast<unsigned long long>(volume.f_ffree)},
        {NSFileSystemNumber, static_cast<unsigned long long>(info.device)},
    };
}

bool NSFileManager::setAttributes(const AnyDictionary& attributes, const std::string& path, NSErrorPtr* error) const {
    int e = path.empty() ? ENOENT : applyAttributes(attributes, path);
    if (e) NSErrorSet(error, fileError(FileOperation::modify, e, path));
    return e == 0;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          const std::optional<AnyDictionary>& attributes, NSErrorPtr* error) const {
    auto fail = [&](int e, const std::string& where) {
        NSErrorSet(error, fileError(FileOperation::write, e, where));
        return false;
    };
    if (path.empty()) return fail(ENOENT, path);
    // Holds just the folders this call creates, so that the attributes are not applied to ones
    // that were there before.
    std::vector<std::string> made;
    if (!withIntermediateDirectories) {
        // Without intermediates an existing folder is an error (EEXIST); with them it is a success
        // that leaves its attributes alone. The mode 0777 is reduced by the process's umask.
        if (::mkdir(path.c_str(), 0777) != 0) return fail(errno, path);
        made.push_back(path);
    } else {
        bool isDirectory = false;
        if (fileExistsAtPath(path, &isDirectory)) {
            if (isDirectory) return true;
            return fail(EEXIST, path);
        }
        // Make each missing folder from the top down; a folder that appears
        // meanwhile (another thread, another process) is as good as made.
        std::string prefix = path.front() == '/' ? "/" : "";
        // For "/a/b/c" with only /a present, the prefix runs through "/a" (exists, go on), "/a/b"
        // and "/a/b/c", and `made` ends up with the last two.
        for (const auto& component : NSString::pathComponents(path)) {
            if (component == "/") continue;
            prefix += (prefix.empty() || prefix.back() == '/' ? "" : "/") + component;
            if (::mkdir(prefix.c_str(), 0777) == 0) {
                made.push_back(prefix);
                continue;
            }
            // Saved at once, because the stat inside fileExistsAtPath() may overwrite errno.
            int e = errno;
            if (e == EEXIST && fileExistsAtPath(prefix, &isDirectory) && isDirectory) continue;
            // EEXIST at this point means something other than a folder is in the way, so it is
            // reported as ENOTDIR, against the full path asked for. Folders made so far remain.
            return fail(e == EEXIST ? ENOTDIR : e, path);
        }
    }
    if (attributes) {
        // Applied after the whole chain exists: permissions without write access, set earlier on a
        // parent, could stop its children from being made.
        for (const auto& folder : made)
            if (int e = applyAttributes(*attributes, folder)) return fail(e, folder);
    }
    return true;
}

bool NSFileManager::createDirectoryAtURL(const NSURLPtr& url, bool withIntermediateDirectories,
                                         const std::optional<AnyDictionary>& attributes, NSErrorPtr* error) const {
    // A missing URL and one with another scheme get the same error, which carries no user info.
    if (!url || !url->isFileURL()) {
        NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError));
        return false;
    }
    return createDirectoryAtPath(url->path(), withIntermediateDirectories, attributes, error);
}

// No contents means an empty file. False can also mean that the file was written but its
// attributes could not be set.
bool NSFileManager::createFileAtPath(const std::string& path, const std::optional<NSData>& contents,
                                     const std::optional<AnyDictionary>& attributes) const {
    if (!NSDataFile::writeToFile(contents.value_or(NSData()), path, true)) return false;
    return !attributes || applyAttributes(*attributes, path) == 0;
}

std::string NSFileManager::displayNameAtPath(const std::string& path) const { return displayNameForPath(path); }

std::optional<std::string> NSFileManager::destinationOfSymbolicLinkAtPath(const std::string& path,
                                                                          NSErrorPtr* error) const {
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = path.empty() ? -1 : ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            NSErrorSet(error, fileError(FileOperation::read, path.empty() ? ENOENT : errno, path));
            return std::nullopt;
        }
        // readlink(2) cuts a long target without notice, so a completely filled buffer may be
        // incomplete and is doubled for another try. A 300-byte target fills 256 first, then fits
        // into 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// `path` is the new link and `destination` the text stored in it, which need not name an existing
// item.
bool NSFileManager::createSymbolicLinkAtPath(const std::string& path, const std::string& destination,
                                             NSErrorPtr* error) const {
    if (path.empty() || ::symlink(destination.c_str(), path.c_str()) != 0) {
        NSErrorSet(error, fileError(FileOperation::write, path.empty() ? ENOENT : errno, path));
        return false;
    }
    return true;
}

bool NSFileManager::linkItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error) const {
    if (::link(source.c_str(), destination.c_str()) != 0) {
        // The error names the destination even when the source is what was missing.
        NSErrorSet(error, fileError(FileOperation::write, errno, destination));
        return false;
    }
    return true;
}

std::optional<NSData> NSFileManager::contentsAtPath(const std::string& path) const {
    return NSDataFile::dataWithContentsOfFile(path);
}

std::string NSFileManager::currentDirectoryPath() const { return currentFolderPath(); }

// The working directory belongs to the whole process, so this changes what relative paths mean on
// every thread.
bool NSFileManager::changeCurrentDirectoryPath(const std::string& path) const { return ::chdir(path.c_str()) == 0; }

NSURLPtr NSFileManager::homeDirectoryForCurrentUser() const { return NSURL::fileURLWithPath(NSHomeDirectory(), true); }

// Null when no home folder is found for the name.
NSURLPtr NSFileManager::homeDirectoryForUser(const std::string& userName) const {
    auto home = NSHomeDirectoryForUser(userName);
    return home ? NSURL::fileURLWithPath(*home, true) : nullptr;
}

NSURLPtr NSFileManager::temporaryDirectory() const { return NSURL::fileURLWithPath(NSTemporaryDirectory(), true); }
