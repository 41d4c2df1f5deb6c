#pragma once
// The file manager: existence and access tests, attributes, creating,
// removing, moving and copying items, folder listings and deep enumeration,
// links, standard folders and the trash, on POSIX calls.
//
// Operations that change the file system walk with folder descriptors and
// never follow a symbolic link inside the tree they work on: removing a
// folder removes links in it, never their targets; copying copies links as
// links. Failures are NSCocoaErrorDomain errors with the item's path under
// NSFilePathErrorKey and the system's reason as an NSPOSIXErrorDomain error
// under NSUnderlyingErrorKey.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSURL.h"

using NSFileAttributeKey = std::string;

// Attribute keys.
inline constexpr const char* NSFileType = "NSFileType";  // one of the types below
inline constexpr const char* NSFileSize = "NSFileSize";  // unsigned
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";  // date
inline constexpr const char* NSFileCreationDate = "NSFileCreationDate";  // date, where the file system records it
inline constexpr const char* NSFileReferenceCount = "NSFileReferenceCount";              // unsigned
inline constexpr const char* NSFileDeviceIdentifier = "NSFileDeviceIdentifier";          // unsigned (devices)
inline constexpr const char* NSFileOwnerAccountName = "NSFileOwnerAccountName";          // text
inline constexpr const char* NSFileGroupOwnerAccountName = "NSFileGroupOwnerAccountName";  // text
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";          // unsigned, 07777 bits
inline constexpr const char* NSFileSystemNumber = "NSFileSystemNumber";                  // unsigned
inline constexpr const char* NSFileSystemFileNumber = "NSFileSystemFileNumber";          // unsigned
inline constexpr const char* NSFileExtensionHidden = "NSFileExtensionHidden";            // bool
inline constexpr const char* NSFileOwnerAccountID = "NSFileOwnerAccountID";              // unsigned
inline constexpr const char* NSFileGroupOwnerAccountID = "NSFileGroupOwnerAccountID";    // unsigned
// File-system attribute keys.
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";            // unsigned bytes
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";    // unsigned bytes
inline constexpr const char* NSFileSystemNodes = "NSFileSystemNodes";          // unsigned
inline constexpr const char* NSFileSystemFreeNodes = "NSFileSystemFreeNodes";  // unsigned

// Values of NSFileType.
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeSocket = "NSFileTypeSocket";
inline constexpr const char* NSFileTypeCharacterSpecial = "NSFileTypeCharacterSpecial";
inline constexpr const char* NSFileTypeBlockSpecial = "NSFileTypeBlockSpecial";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";

enum NSDirectoryEnumerationOptions : unsigned long {
    NSDirectoryEnumerationSkipsSubdirectoryDescendants = 1UL << 0,
    NSDirectoryEnumerationSkipsPackageDescendants = 1UL << 1,
    NSDirectoryEnumerationSkipsHiddenFiles = 1UL << 2,
};

enum NSVolumeEnumerationOptions : unsigned long {
    NSVolumeEnumerationSkipHiddenVolumes = 1UL << 1,
    NSVolumeEnumerationProduceFileReferenceURLs = 1UL << 2,
};

enum NSFileManagerItemReplacementOptions : unsigned long {
    NSFileManagerItemReplacementUsingNewMetadataOnly = 1UL << 0,
    NSFileManagerItemReplacementWithoutDeletingBackupItem = 1UL << 1,
};

class NSDirectoryEnumerator;
using NSDirectoryEnumeratorPtr = std::shared_ptr<NSDirectoryEnumerator>;

class NSFileManager : public NSObject {
public:
    // The process's shared manager. Managers keep no state of their own, so
    // any instance may be used from any thread.
    static const std::shared_ptr<NSFileManager>& defaultManager();
    static std::shared_ptr<NSFileManager> create() { return std::make_shared<NSFileManager>(); }
    std::string className() const override { return "NSFileManager"; }

    // Existence follows a final symbolic link: a dangling link does not exist.
    bool fileExistsAtPath(const std::string& path) const;
    bool fileExistsAtPath(const std::string& path, bool* isDirectory) const;
    // Access by the process's real user (access(2)). Deletable: the folder
    // holding the item is writable and searchable and, when it is sticky,
    // the user owns the folder or the item.
    bool isReadableFileAtPath(const std::string& path) const;
    bool isWritableFileAtPath(const std::string& path) const;
    bool isExecutableFileAtPath(const std::string& path) const;
    bool isDeletableFileAtPath(const std::string& path) const;

    // Attributes of the item itself (a link, not its target).
    std::optional<AnyDictionary> attributesOfItemAtPath(const std::string& path, NSErrorPtr* error = nullptr) const;
    // Sizes and node counts of the file system holding the path (statvfs,
    // sizes in units of f_frsize; free size is what unprivileged users get).
    std::optional<AnyDictionary> attributesOfFileSystemForPath(const std::string& path,
                                                               NSErrorPtr* error = nullptr) const;
    // Applies NSFilePosixPermissions, owner and group (by id or name) and
    // NSFileModificationDate to the item itself, never to a link's target:
    // permissions of a symbolic link cannot be set on Linux and fail.
    // Other keys are ignored, except NSFileCreationDate, which Linux cannot
    // set and which fails.
    bool setAttributes(const AnyDictionary& attributes, const std::string& path, NSErrorPtr* error = nullptr) const;

    // With intermediates, missing parents are made and an existing folder is
    // no error. The attributes apply to every folder made.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               const std::optional<AnyDictionary>& attributes, NSErrorPtr* error = nullptr) const;
    bool createDirectoryAtURL(const NSURLPtr& url, bool withIntermediateDirectories,
                              const std::optional<AnyDictionary>& attributes, NSErrorPtr* error = nullptr) const;
    // Writes the file whole through a temporary file and a rename, replacing
    // an existing file; no contents gives an empty file.
    bool createFileAtPath(const std::string& path, const std::optional<NSData>& contents,
                          const std::optional<AnyDictionary>& attributes) const;

    // Removes the item; a folder with everything in it, deepest first; a
    // symbolic link itself. Stops at the first entry that cannot be removed
    // and reports it.
    bool removeItemAtPath(const std::string& path, NSErrorPtr* error = nullptr) const;
    bool removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error = nullptr) const;
    // Renames; across file systems copies and removes the source. Fails when
    // anything exists at the destination.
    bool moveItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error = nullptr) const;
    bool moveItemAtURL(const NSURLPtr& source, const NSURLPtr& destination, NSErrorPtr* error = nullptr) const;
    // Copies recursively, links as links, with permissions and modification
    // dates. Fails when anything exists at the destination; a failed copy
    // leaves nothing behind.
    bool copyItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error = nullptr) const;
    bool copyItemAtURL(const NSURLPtr& source, const NSURLPtr& destination, NSErrorPtr* error = nullptr) const;
    // Puts `newItem` in the place of `original` in one rename. Unless asked
    // for new metadata only, the new item takes the original's permissions.
    // With a backup name the original is kept under that name beside it
    // until the swap is done (and afterwards when asked to). Returns the
    // resulting URL through `resultingURL`.
    bool replaceItemAtURL(const NSURLPtr& original, const NSURLPtr& newItem,
                          const std::optional<std::string>& backupItemName, unsigned long options,
                          NSURLPtr* resultingURL = nullptr, NSErrorPtr* error = nullptr) const;
    // Moves the item into the user's trash ($XDG_DATA_HOME/Trash, with the
    // .trashinfo record of the freedesktop trash rules); items of other file
    // systems are copied there and removed.
    bool trashItemAtURL(const NSURLPtr& url, NSURLPtr* resultingURL = nullptr, NSErrorPtr* error = nullptr) const;

    // Names in the folder (no "." and ".."), in the file system's order.
    std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                      NSErrorPtr* error = nullptr) const;
    // URLs of the folder's entries, with the given resource values fetched;
    // only NSDirectoryEnumerationSkipsHiddenFiles applies.
    std::optional<std::vector<NSURLPtr>> contentsOfDirectoryAtURL(const NSURLPtr& url,
                                                                  const std::vector<NSURLResourceKey>& keys,
                                                                  unsigned long options,
                                                                  NSErrorPtr* error = nullptr) const;
    // Every path below the folder, relative to it, without entering links;
    // fails when a folder of the tree cannot be read.
    std::optional<std::vector<std::string>> subpathsOfDirectoryAtPath(const std::string& path,
                                                                      NSErrorPtr* error = nullptr) const;
    // Deep enumeration, relative paths; links are not entered.
    NSDirectoryEnumeratorPtr enumeratorAtPath(const std::string& path) const;
    // Deep enumeration of URLs with the given resource values fetched. The
    // handler hears of folders that cannot be read and says whether to go
    // on; without a handler the enumeration goes on. Null for a URL that is
    // not a file URL.
    using EnumerationErrorHandler = std::function<bool(const NSURLPtr& url, const NSErrorPtr& error)>;
    NSDirectoryEnumeratorPtr enumeratorAtURL(const NSURLPtr& url, const std::vector<NSURLResourceKey>& keys,
                                             unsigned long options,
                                             EnumerationErrorHandler errorHandler = nullptr) const;

    // The mounted volumes (MountedVolumes.h) as folder URLs, the root first;
    // skipping hidden volumes leaves the root and those under "/Volumes".
    // NSURLVolumeNameKey among `keys` is fetched with them: the file system's
    // label, else the name under "/Volumes", else the system's name for the
    // root. None when the mount table cannot be read.
    std::optional<std::vector<NSURLPtr>> mountedVolumeURLsIncludingResourceValuesForKeys(
        const std::vector<NSURLResourceKey>& keys, unsigned long options) const;

    // The name shown to users.
    std::string displayNameAtPath(const std::string& path) const;
    std::optional<std::string> destinationOfSymbolicLinkAtPath(const std::string& path,
                                                               NSErrorPtr* error = nullptr) const;
    bool createSymbolicLinkAtPath(const std::string& path, const std::string& destination,
                                  NSErrorPtr* error = nullptr) const;
    bool linkItemAtPath(const std::string& source, const std::string& destination, NSErrorPtr* error = nullptr) const;
    // The whole file (following links), or none.
    std::optional<NSData> contentsAtPath(const std::string& path) const;

    std::string currentDirectoryPath() const;
    bool changeCurrentDirectoryPath(const std::string& path) const;
    NSURLPtr homeDirectoryForCurrentUser() const;
    NSURLPtr homeDirectoryForUser(const std::string& userName) const;
    NSURLPtr temporaryDirectory() const;

    // Standard folders (mapping in NSPathUtilities.h), as folder URLs.
    std::vector<NSURLPtr> URLsForDirectory(NSSearchPathDirectory directory, unsigned long domainMask) const;
    // One folder of one domain, made first when `create` is set. The item
    // replacement folder is a new private folder on the file system of
    // `appropriateForURL`.
    NSURLPtr URLForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domain,
                             const NSURLPtr& appropriateForURL, bool create, NSErrorPtr* error = nullptr) const;
};

// Deep enumeration of a folder: each entry once, a folder before what it
// holds, links never entered. Obtained from the file manager.
class NSDirectoryEnumerator : public NSObject {
public:
    struct State;
    explicit NSDirectoryEnumerator(std::unique_ptr<State> state);
    ~NSDirectoryEnumerator() override;
    std::string className() const override { return "NSDirectoryEnumerator"; }

    // The next entry: a path relative to the folder for path enumerators,
    // the entry's full path for URL enumerators. None at the end.
    std::optional<std::string> nextObject();
    // The next entry's URL (with the requested resource values fetched).
    NSURLPtr nextURL();
    std::vector<std::string> allObjects();
    // Do not enter the folder returned last.
    void skipDescendants();
    void skipDescendents() { skipDescendants(); }
    // Depth of the entry returned last: 1 for the folder's own entries.
    std::size_t level() const;
    // Attributes of the entry returned last, and of the folder enumerated.
    std::optional<AnyDictionary> fileAttributes() const;
    std::optional<AnyDictionary> directoryAttributes() const;

private:
    bool advance();
    std::unique_ptr<State> state_;
};
