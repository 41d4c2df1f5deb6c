/*
 * Builds the dictionaries that describe one item: resourceValuesFromStat answers a list of
 * requested keys, fileAttributesFromStat fills a fixed set. Most values are taken from a FileStat
 * that the caller has already filled, so both describe the item as it was at that moment. Access
 * rights, volume figures and account names are looked up while the dictionary is built. A value
 * that cannot be found is left out and does not fail the call. The package and display name rules
 * look only at the text of the name.
 */
#include "Foundation/FileItemFacts.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Foundation/MountedVolumes.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/UserDatabase.h"

namespace {

std::string lowercase(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A named pipe has no case here and comes out as NSFileTypeUnknown, while resourceTypeName has a
// value of its own for it.
const char* fileTypeName(mode_t mode) {
    if (S_ISREG(mode)) return NSFileTypeRegular;
    if (S_ISDIR(mode)) return NSFileTypeDirectory;
    if (S_ISLNK(mode)) return NSFileTypeSymbolicLink;
    if (S_ISSOCK(mode)) return NSFileTypeSocket;
    if (S_ISCHR(mode)) return NSFileTypeCharacterSpecial;
    if (S_ISBLK(mode)) return NSFileTypeBlockSpecial;
    return NSFileTypeUnknown;
}

const char* resourceTypeName(mode_t mode) {
    if (S_ISREG(mode)) return NSURLFileResourceTypeRegular;
    if (S_ISDIR(mode)) return NSURLFileResourceTypeDirectory;
    if (S_ISLNK(mode)) return NSURLFileResourceTypeSymbolicLink;
    if (S_ISSOCK(mode)) return NSURLFileResourceTypeSocket;
    if (S_ISCHR(mode)) return NSURLFileResourceTypeCharacterSpecial;
    if (S_ISBLK(mode)) return NSURLFileResourceTypeBlockSpecial;
    if (S_ISFIFO(mode)) return NSURLFileResourceTypeNamedPipe;
    return NSURLFileResourceTypeUnknown;
}

}  // namespace

bool isPackageExtension(std::string_view extension) {
    static const char* const kPackages[] = {"app",    "appex", "bundle", "component", "framework", "kext",
                                            "mdimporter", "mpkg", "pkg", "plugin", "prefpane", "qlgenerator",
                                            "rtfd",   "saver", "xpc"};
    // The extension is compared without regard to case and without its dot: "App" matches, ".app"
    // does not.
    std::string lower = lowercase(extension);
    return std::any_of(std::begin(kPackages), std::end(kPackages), [&](const char* p) { return lower == p; });
}

bool hidesExtensionInDisplayName(std::string_view extension) { return lowercase(extension) == "app"; }

std::string displayNameForPath(const std::string& path) {
    std::string name = NSString::lastPathComponent(path);
    std::string extension = NSString::pathExtension(name);
    // "Notes.app" becomes "Notes", while "Notes.txt" and "Tools.framework" keep their extensions.
    // Whether the item really is a folder is not checked.
    if (!extension.empty() && hidesExtensionInDisplayName(extension))
        return NSString::stringByDeletingPathExtension(name);
    return name;
}

AnyDictionary resourceValuesFromStat(const std::string& path, const FileStat& info,
                                     const std::vector<std::string>& keys) {
    AnyDictionary values;
    const std::string name = NSString::lastPathComponent(path);
    const bool isDirectory = info.isDirectory();
    // Filled by volumeInfo on the first volume key, so requests without such a key cost no statvfs
    // call and several capacity keys share one result. A failed call leaves it empty, and the next
    // capacity key tries again.
    std::optional<struct statvfs> volume;
    auto volumeInfo = [&]() -> const struct statvfs* {
        if (!volume) {
            struct statvfs data {};
            if (::statvfs(path.c_str(), &data) != 0) return nullptr;
            volume = data;
        }
        return &*volume;
    };
    for (const auto& key : keys) {
        if (key == NSURLNameKey) {
            values[key] = name;
        } else if (key == NSURLLocalizedNameKey) {
            values[key] = displayNameForPath(path);
        } else if (key == NSURLPathKey) {
            values[key] = path;
        } else if (key == NSURLIsDirectoryKey) {
            values[key] = isDirectory;
        } else if (key == NSURLIsRegularFileKey) {
            values[key] = info.isRegular();
        } else if (key == NSURLIsSymbolicLinkKey) {
            values[key] = info.isSymbolicLink();
        } else if (key == NSURLIsPackageKey) {
            // The extension alone is not enough: a regular file named "x.bundle" is no package.
            values[key] = isDirectory && isPackageExtension(NSString::pathExtension(name));
        } else if (key == NSURLIsApplicationKey) {
            values[key] = isDirectory && lowercase(NSString::pathExtension(name)) == "app";
        } else if (key == NSURLIsHiddenKey) {
            values[key] = !name.empty() && name.front() == '.';
        } else if (key == NSURLIsReadableKey) {
            // access asks the system now, for the real user ID, and follows a final link. The
            // answer can therefore concern a link's target even when `info` describes the link
            // itself.
            values[key] = ::access(path.c_str(), R_OK) == 0;
        } else if (key == NSURLIsWritableKey) {
            values[key] = ::access(path.c_str(), W_OK) == 0;
        } else if (key == NSURLIsExecutableKey) {
            values[key] = ::access(path.c_str(), X_OK) == 0;
        } else if (key == NSURLFileSizeKey) {
            // A folder gets no size entry at all, so a caller must expect the key to be missing
            // and not to be zero.
            if (!isDirectory) values[key] = static_cast<unsigned long long>(info.size);
        } else if (key == NSURLFileAllocatedSizeKey || key == NSURLTotalFileAllocatedSizeKey) {
            // Blocks are counted in units of 512 bytes whatever the file system's own block size:
            // 8 blocks give 4096 bytes. A sparse file can thus show less here than its size.
            if (!isDirectory) values[key] = static_cast<unsigned long long>(info.blocks * 512);
        } else if (key == NSURLContentModificationDateKey) {
            values[key] = info.modificationDate;
        } else if (key == NSURLContentAccessDateKey) {
            values[key] = info.accessDate;
        } else if (key == NSURLAttributeModificationDateKey) {
            values[key] = info.changeDate;
        } else if (key == NSURLCreationDateKey) {
            // Not every file system records a creation time; without one the key is left out.
            if (info.creationDate) values[key] = *info.creationDate;
        } else if (key == NSURLLinkCountKey) {
            values[key] = static_cast<unsigned long long>(info.linkCount);
        } else if (key == NSURLFileResourceTypeKey) {
            values[key] = resourceTypeName(info.mode);
        } else if (key == NSURLParentDirectoryURLKey) {
            // The root has no parent, so the key is left out for it.
            if (path != "/") values[key] = NSURL::fileURLWithPath(NSString::stringByDeletingLastPathComponent(path), true);
        } else if (key == NSURLVolumeTotalCapacityKey) {
            // statvfs counts f_blocks in units of f_frsize, not f_bsize: 1000 blocks of 4096 bytes
            // give 4096000. The cast makes the product 64 bits wide before multiplying.
            if (auto* v = volumeInfo()) values[key] = static_cast<unsigned long long>(v->f_blocks) * v->f_frsize;
        } else if (key == NSURLVolumeAvailableCapacityKey || key == NSURLVolumeAvailableCapacityForImportantUsageKey) {
            // f_bavail is the space open to unprivileged processes; it leaves out blocks reserved
            // for root, which f_bfree would include. Both keys get the same figure.
            if (auto* v = volumeInfo()) values[key] = static_cast<unsigned long long>(v->f_bavail) * v->f_frsize;
        } else if (key == NSURLVolumeNameKey) {
            // The volume the item lives on: the mounted volume of its device.
            for (const auto& v : MountedVolumes())
                if (makedev(v.major, v.minor) == info.device) {
                    // The first volume with the item's device number wins, so a device mounted in
                    // several places gives one name. With no match the key is left out.
                    values[key] = VolumeName(v);
                    break;
                }
        }
    }
    return values;
}

AnyDictionary fileAttributesFromStat(const FileStat& info) {
    AnyDictionary attributes;
    attributes[NSFileType] = fileTypeName(info.mode);
    attributes[NSFileSize] = static_cast<unsigned long long>(info.size);
    attributes[NSFileModificationDate] = info.modificationDate;
    if (info.creationDate) attributes[NSFileCreationDate] = *info.creationDate;
    attributes[NSFileReferenceCount] = static_cast<unsigned long long>(info.linkCount);
    // The mask drops the file type bits and keeps permissions, set-id and sticky bits: 0100644
    // becomes 0644.
    attributes[NSFilePosixPermissions] = static_cast<unsigned long long>(info.mode & 07777);
    attributes[NSFileSystemNumber] = static_cast<unsigned long long>(info.device);
    attributes[NSFileSystemFileNumber] = static_cast<unsigned long long>(info.inode);
    attributes[NSFileOwnerAccountID] = static_cast<unsigned long long>(info.uid);
    attributes[NSFileGroupOwnerAccountID] = static_cast<unsigned long long>(info.gid);
    // An ID may have no account, for instance on files unpacked from another machine. The numeric
    // IDs above are set regardless, only the names can be missing.
    if (auto user = userRecordForID(info.uid)) attributes[NSFileOwnerAccountName] = user->name;
    if (auto group = groupNameForID(info.gid)) attributes[NSFileGroupOwnerAccountName] = *group;
    // The special device number has a meaning only for device nodes, so other items do not get the
    // key.
    if (S_ISCHR(info.mode) || S_ISBLK(info.mode))
        attributes[NSFileDeviceIdentifier] = static_cast<unsigned long long>(info.specialDevice);
    return attributes;
}
