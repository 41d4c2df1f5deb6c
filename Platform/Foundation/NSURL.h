#pragma once
// Immutable URLs: file URLs made from paths and URLs parsed from texts by the
// rules of RFC 3986, their components, path operations and, for file URLs,
// resource values (cached in the URL object as the platform does).
//
// URLWithString refuses a text with characters that RFC 3986 does not allow
// (blanks, non-ASCII, "|", a malformed %-escape, a second "#", a bad IP
// literal or port): it gives null rather than escaping them.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/URLParts.h"

using NSURLResourceKey = std::string;

// Resource keys. Values follow the item itself, not a link's target.
inline constexpr const char* NSURLNameKey = "NSURLNameKey";                        // text
inline constexpr const char* NSURLLocalizedNameKey = "NSURLLocalizedNameKey";      // text (display name)
inline constexpr const char* NSURLPathKey = "_NSURLPathKey";                       // text
inline constexpr const char* NSURLIsDirectoryKey = "NSURLIsDirectoryKey";          // bool
inline constexpr const char* NSURLIsRegularFileKey = "NSURLIsRegularFileKey";      // bool
inline constexpr const char* NSURLIsSymbolicLinkKey = "NSURLIsSymbolicLinkKey";    // bool
inline constexpr const char* NSURLIsPackageKey = "NSURLIsPackageKey";              // bool
inline constexpr const char* NSURLIsApplicationKey = "NSURLIsApplicationKey";      // bool
inline constexpr const char* NSURLIsHiddenKey = "NSURLIsHiddenKey";                // bool (name starts with ".")
inline constexpr const char* NSURLIsReadableKey = "NSURLIsReadableKey";            // bool
inline constexpr const char* NSURLIsWritableKey = "NSURLIsWritableKey";            // bool
inline constexpr const char* NSURLIsExecutableKey = "NSURLIsExecutableKey";        // bool
inline constexpr const char* NSURLFileSizeKey = "NSURLFileSizeKey";                // unsigned, not for folders
inline constexpr const char* NSURLFileAllocatedSizeKey = "NSURLFileAllocatedSizeKey";            // unsigned
inline constexpr const char* NSURLTotalFileAllocatedSizeKey = "NSURLTotalFileAllocatedSizeKey";  // unsigned
inline constexpr const char* NSURLContentModificationDateKey = "NSURLContentModificationDateKey";  // date
inline constexpr const char* NSURLContentAccessDateKey = "NSURLContentAccessDateKey";              // date
inline constexpr const char* NSURLAttributeModificationDateKey = "NSURLAttributeModificationDateKey";  // date
inline constexpr const char* NSURLCreationDateKey = "NSURLCreationDateKey";  // date, where the file system keeps it
inline constexpr const char* NSURLLinkCountKey = "NSURLLinkCountKey";        // unsigned
inline constexpr const char* NSURLFileResourceTypeKey = "NSURLFileResourceTypeKey";  // one of the types below
inline constexpr const char* NSURLParentDirectoryURLKey = "NSURLParentDirectoryURLKey";  // NSURL object
inline constexpr const char* NSURLVolumeTotalCapacityKey = "NSURLVolumeTotalCapacityKey";          // unsigned
inline constexpr const char* NSURLVolumeAvailableCapacityKey = "NSURLVolumeAvailableCapacityKey";  // unsigned
inline constexpr const char* NSURLVolumeAvailableCapacityForImportantUsageKey =
    "NSURLVolumeAvailableCapacityForImportantUsageKey";  // unsigned (no purgeable space on Linux)
inline constexpr const char* NSURLVolumeNameKey = "NSURLVolumeNameKey";  // text: the name of the volume the item is on

inline constexpr const char* NSURLFileResourceTypeNamedPipe = "NSURLFileResourceTypeNamedPipe";
inline constexpr const char* NSURLFileResourceTypeCharacterSpecial = "NSURLFileResourceTypeCharacterSpecial";
inline constexpr const char* NSURLFileResourceTypeDirectory = "NSURLFileResourceTypeDirectory";
inline constexpr const char* NSURLFileResourceTypeBlockSpecial = "NSURLFileResourceTypeBlockSpecial";
inline constexpr const char* NSURLFileResourceTypeRegular = "NSURLFileResourceTypeRegular";
inline constexpr const char* NSURLFileResourceTypeSymbolicLink = "NSURLFileResourceTypeSymbolicLink";
inline constexpr const char* NSURLFileResourceTypeSocket = "NSURLFileResourceTypeSocket";
inline constexpr const char* NSURLFileResourceTypeUnknown = "NSURLFileResourceTypeUnknown";

class NSURL;
using NSURLPtr = std::shared_ptr<NSURL>;

class NSURL : public NSObject {
    struct Private {};

public:
    NSURL(Private, URLParts parts, std::string text);

    // A URL of a valid RFC 3986 text (absolute or relative), else null.
    static NSURLPtr URLWithString(std::string_view text);
    // `text` resolved against `base` into an absolute URL, else null.
    static NSURLPtr URLWithStringRelativeToURL(std::string_view text, const NSURLPtr& base);
    // A file URL of a path; a relative path is taken from the current
    // folder. The one-argument form asks the file system whether the path
    // is a folder, which gives the URL a trailing "/".
    static NSURLPtr fileURLWithPath(const std::string& path);
    static NSURLPtr fileURLWithPath(const std::string& path, bool isDirectory);
    static NSURLPtr fileURLWithPathComponents(const std::vector<std::string>& components);

    const std::string& absoluteString() const { return text_; }
    std::string description() const override { return text_; }
    std::string className() const override { return "NSURL"; }
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;

    std::optional<std::string> scheme() const { return parts_.scheme; }
    // Without the brackets of an IP literal, escapes decoded; none when the
    // URL has no host or an empty one.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;      // escapes decoded
    std::optional<std::string> password() const;  // as written
    std::optional<std::string> query() const { return parts_.query; }
    std::optional<std::string> fragment() const { return parts_.fragment; }
    // Escapes decoded, trailing "/" removed (the root stays "/").
    std::string path() const;
    const std::string& percentEncodedPath() const { return parts_.path; }
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    // "/" first for an absolute path; no trailing "/" component.
    std::vector<std::string> pathComponents() const;
    bool isFileURL() const;
    bool hasDirectoryPath() const { return !parts_.path.empty() && parts_.path.back() == '/'; }
    const URLParts& parts() const { return parts_; }

    // The component escaped and added to the path with one "/"; query and
    // fragment are kept. A file URL asks the file system whether the new
    // item is a folder.
    NSURLPtr URLByAppendingPathComponent(const std::string& component) const;
    NSURLPtr URLByAppendingPathComponent(const std::string& component, bool isDirectory) const;
    NSURLPtr URLByAppendingPathExtension(const std::string& extension) const;
    NSURLPtr URLByDeletingPathExtension() const;
    // The parent, ending in "/"; the root's parent is the root.
    NSURLPtr URLByDeletingLastPathComponent() const;
    // "." and ".." segments of the path removed.
    NSURLPtr standardizedURL() const;
    // File URLs: the path with tilde expanded and made standard.
    NSURLPtr URLByStandardizingPath() const;
    // File URLs: the path with the symbolic links of existing items resolved.
    NSURLPtr URLByResolvingSymlinksInPath() const;

    // Resource values of a file URL, read from the item without following a
    // final link and cached in this object. Unknown keys and values the item
    // has not (a folder's size) are left out. Fails for a missing item or a
    // URL that is not a file URL.
    std::optional<AnyDictionary> resourceValuesForKeys(const std::vector<NSURLResourceKey>& keys,
                                                       NSErrorPtr* error = nullptr) const;
    // One value; false on failure, true with a null value when the item has
    // none.
    bool getResourceValue(Any* value, const NSURLResourceKey& key, NSErrorPtr* error = nullptr) const;
    void removeAllCachedResourceValues() const;
    void removeCachedResourceValueForKey(const NSURLResourceKey& key) const;
    // Stores values read elsewhere (a folder enumeration) in the cache.
    void setTemporaryResourceValues(const AnyDictionary& values) const;
    bool checkResourceIsReachableAndReturnError(NSErrorPtr* error = nullptr) const;

private:
    static NSURLPtr make(URLParts parts);
    NSURLPtr withPath(std::string encodedPath) const;

    URLParts parts_;
    std::string text_;
    mutable std::mutex cacheMutex_;
    mutable AnyDictionary cache_;
};
