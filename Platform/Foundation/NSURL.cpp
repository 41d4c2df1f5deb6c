/*
 * Builds and edits URLs as a pair of split parts and finished text, both fixed at construction.
 * Parsed text is kept exactly as written, while a URL assembled from parts gets its text from them
 * in make. The path operations copy the parts, change the encoded path and return another object,
 * so the URL they are called on keeps its value. The only state that changes is the cache of
 * resource values, which a mutex guards and which is filled from the file system on demand.
 */
#include "Foundation/NSURL.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cctype>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileItemFacts.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"

namespace {

// Relative paths start from here; "/" when the current folder is gone.
std::string currentFolder() {
    std::string folder = currentFolderPath();
    return folder.empty() ? "/" : folder;
}

// stat follows links, so a link to a folder counts as a folder. A missing or unreachable item
// gives false, not an error.
bool isFolderOnDisk(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string encodePath(std::string_view path) {
    return percentEncodeBytes(path, NSCharacterSet::URLPathAllowedCharacterSet());
}

// The encoded path split at its trailing "/" (kept apart so that path
// operations can work on the last component and put it back).
struct TrailingSlash {
    std::string body;
    bool folder;
};
// "/a/b//" gives the body "/a/b" and folder true. The size check keeps the root: "/" stays the
// body with folder false.
TrailingSlash splitTrailingSlash(const std::string& path) {
    std::string body = path;
    bool folder = false;
    while (body.size() > 1 && body.back() == '/') {
        body.pop_back();
        folder = true;
    }
    return {body, folder};
}

}  // namespace

NSURL::NSURL(Private, URLParts parts, std::string text) : parts_(std::move(parts)), text_(std::move(text)) {}

// The text must be made before the parts are moved into the new object.
NSURLPtr NSURL::make(URLParts parts) {
    std::string text = parts.string();
    return std::make_shared<NSURL>(Private{}, std::move(parts), std::move(text));
}

NSURLPtr NSURL::URLWithString(std::string_view text) {
    auto parts = parseURL(text);
    if (!parts) return nullptr;
    // The caller's text is stored instead of one rebuilt from the parts, so absoluteString gives
    // back exactly what was parsed.
    return std::make_shared<NSURL>(Private{}, std::move(*parts), std::string(text));
}

NSURLPtr NSURL::URLWithStringRelativeToURL(std::string_view text, const NSURLPtr& base) {
    if (!base) return URLWithString(text);
    // The text must be valid by itself before it is resolved. An empty text skips this check and
    // goes straight to resolveURL with the base.
    if (!text.empty() && !parseURL(text)) return nullptr;
    auto resolved = resolveURL(text, base->absoluteString());
    return resolved ? URLWithString(*resolved) : nullptr;
}

NSURLPtr NSURL::fileURLWithPath(const std::string& path) {
    // This absolute form serves only the question to the disk; the path is passed on as given and
    // made absolute by the two-argument form.
    std::string absolute = path.empty() || path.front() != '/' ? currentFolder() + "/" + path : path;
    return fileURLWithPath(path, (!path.empty() && path.back() == '/') || isFolderOnDisk(absolute));
}

NSURLPtr NSURL::fileURLWithPath(const std::string& path, bool isDirectory) {
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        std::string folder = currentFolder();
        // The separator is left out when the folder already ends in "/": "/" and "a" give "/a",
        // while "/home" and "a" give "/home/a".
        absolute = absolute.empty() ? folder : folder + (folder.back() == '/' ? "" : "/") + absolute;
    }
    // The path cannot be empty here, so back() is valid. A "/" that the path already ends in stays
    // even when isDirectory is false.
    if (isDirectory && absolute.back() != '/') absolute += '/';
    URLParts parts;
    parts.scheme = "file";
    parts.hasAuthority = true;
    parts.host = "";
    parts.path = encodePath(absolute);
    return make(std::move(parts));
}

NSURLPtr NSURL::fileURLWithPathComponents(const std::vector<std::string>& components) {
    if (components.empty()) return nullptr;
    // A last component "/" marks a folder, as in {"/", "a", "/"}. A single "/" is just the root
    // and needs no mark. The disk is not asked.
    const bool folder = components.back() == "/" && components.size() > 1;
    return fileURLWithPath(NSString::pathWithComponents(components), folder);
}

bool NSURL::isEqual(const NSObject* other) const {
    auto* url = dynamic_cast<const NSURL*>(other);
    return url && url->text_ == text_;
}

std::size_t NSURL::hash() const { return std::hash<std::string>{}(text_); }

std::optional<std::string> NSURL::host() const {
    if (!parts_.host || parts_.host->empty()) return std::nullopt;
    std::string host = *parts_.host;
    // "[::1]" gives "::1". Other hosts are decoded, and a text that cannot be decoded is returned
    // as written.
    if (host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    auto decoded = NSString::stringByRemovingPercentEncoding(host);
    return decoded ? *decoded : host;
}

std::optional<int> NSURL::port() const {
    if (!parts_.port || parts_.port->empty()) return std::nullopt;
    return static_cast<int>(std::stol(*parts_.port));
}

std::optional<std::string> NSURL::user() const {
    if (!parts_.user) return std::nullopt;
    auto decoded = NSString::stringByRemovingPercentEncoding(*parts_.user);
    return decoded ? *decoded : *parts_.user;
}

std::optional<std::string> NSURL::password() const { return parts_.password; }

// An escaped "%2F" becomes a plain "/" here and can no longer be told from a separator. Operations
// that must keep the two apart work on parts_.path instead.
std::string NSURL::path() const {
    auto decoded = percentDecodeBytes(parts_.path);
    std::string path = decoded ? *decoded : parts_.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string NSURL::lastPathComponent() const {
    std::string p = path();
    return p.empty() ? std::string() : NSString::lastPathComponent(p);
}

std::string NSURL::pathExtension() const { return NSString::pathExtension(path()); }

std::vector<std::string> NSURL::pathComponents() const {
    auto components = NSString::pathComponents(path());
    if (components.size() > 1 && components.back() == "/") components.pop_back();
    return components;
}

bool NSURL::isFileURL() const {
    if (!parts_.scheme) return false;
    std::string scheme = *parts_.scheme;
    // Schemes are compared without regard to case, so "FILE" matches too. The unsigned char
    // parameter keeps bytes above 127 from reaching tolower as negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "file";
}

// The path must already be encoded, as it is neither escaped nor parsed here. Scheme, authority,
// query and fragment are carried over; cached resource values are not.
NSURLPtr NSURL::withPath(std::string encodedPath) const {
    URLParts parts = parts_;
    parts.path = std::move(encodedPath);
    return make(std::move(parts));
}

NSURLPtr NSURL::URLByAppendingPathComponent(const std::string& component) const {
    // A trailing "/" in the component settles the question without asking the disk, and a URL that
    // is not a file URL never asks it.
    bool folder = !component.empty() && component.back() == '/';
    if (isFileURL() && !folder) {
        folder = isFolderOnDisk(NSString::stringByAppendingPathComponent(path(), component));
    }
    return URLByAppendingPathComponent(component, folder);
}

// "/a" and "/b c" give "/a/b%20c", or "/a/b%20c/" for a directory. An empty path after an
// authority starts with "/", since the component would otherwise run into the host.
NSURLPtr NSURL::URLByAppendingPathComponent(const std::string& component, bool isDirectory) const {
    std::string path = parts_.path;
    std::string added = encodePath(component);
    if (path.empty() && parts_.hasAuthority) path = "/";
    if (!path.empty() && path.back() != '/') path += '/';
    // Leading slashes of the component are dropped only when the path before it supplies the
    // separator. With an empty path they stay and make the result absolute.
    if (!path.empty()) {
        std::size_t skip = 0;
        while (skip < added.size() && added[skip] == '/') ++skip;
        added.erase(0, skip);
    }
    path += added;
    if (isDirectory && !path.empty() && path.back() != '/') path += '/';
    return withPath(std::move(path));
}

NSURLPtr NSURL::URLByAppendingPathExtension(const std::string& extension) const {
    auto [body, folder] = splitTrailingSlash(parts_.path);
    // Without a name to extend, or with an extension that would add a path segment, the result is
    // an unchanged copy. Otherwise "/a/b/" with "txt" gives "/a/b.txt/".
    if (body.empty() || body == "/" || extension.find('/') != std::string::npos) return withPath(parts_.path);
    return withPath(body + "." + encodePath(extension) + (folder ? "/" : ""));
}

NSURLPtr NSURL::URLByDeletingPathExtension() const {
    auto [body, folder] = splitTrailingSlash(parts_.path);
    auto slash = body.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = body.rfind('.');
    // The dot must lie after the first character of the name. In "/.profile" the name and the dot
    // both start at 1, so nothing is cut; in "/a.b/c" the dot at 2 lies before the name at 5.
    // "/a/b.txt/" becomes "/a/b/".
    if (dot == std::string::npos || dot <= nameStart) return withPath(parts_.path);
    return withPath(body.substr(0, dot) + (folder ? "/" : ""));
}

NSURLPtr NSURL::URLByDeletingLastPathComponent() const {
    auto [body, folder] = splitTrailingSlash(parts_.path);
    (void)folder;
    // With no component to remove, the result is the root when there is an authority and "./" for
    // a relative URL. A single relative name such as "a" also gives "./".
    if (body.empty()) return withPath(parts_.hasAuthority ? "/" : "./");
    if (body == "/") return withPath("/");
    auto slash = body.rfind('/');
    if (slash == std::string::npos) return withPath("./");
    return withPath(body.substr(0, slash + 1));
}

NSURLPtr NSURL::standardizedURL() const { return withPath(removeDotSegments(parts_.path)); }

NSURLPtr NSURL::URLByStandardizingPath() const {
    if (!isFileURL()) return standardizedURL();
    // path() takes the trailing "/" off, so hasDirectoryPath has to carry it over. The result is
    // built from the path alone, without the query or fragment.
    return fileURLWithPath(NSString::stringByStandardizingPath(path()), hasDirectoryPath());
}

NSURLPtr NSURL::URLByResolvingSymlinksInPath() const {
    if (!isFileURL()) return make(parts_);
    std::string resolved = NSString::stringByResolvingSymlinksInPath(path());
    return fileURLWithPath(resolved, hasDirectoryPath() && resolved != "/");
}

// Only keys absent from the cache cause a read of the item; when all are cached the disk is not
// touched, even if the item has since gone. If a read is needed and fails, the whole call fails,
// including for keys that were cached.
std::optional<AnyDictionary> NSURL::resourceValuesForKeys(const std::vector<NSURLResourceKey>& keys,
                                                          NSErrorPtr* error) const {
    if (!isFileURL()) {
        AnyDictionary info;
        info[NSURLErrorKey] = text_;
        NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError, info));
        return std::nullopt;
    }
    // The lock is released while the file system is read, so a slow disk does not hold up other
    // users of the cache. Two threads may then read the same key, and the later one overwrites the
    // entry.
    std::vector<NSURLResourceKey> missing;
    {
        std::lock_guard lock(cacheMutex_);
        for (const auto& key : keys)
            if (!cache_.count(key)) missing.push_back(key);
    }
    AnyDictionary fetched;
    if (!missing.empty()) {
        const std::string itemPath = path();
        FileStat info;
        if (int failure = fileStatAt(AT_FDCWD, itemPath, false, info)) {
            NSErrorSet(error, fileError(FileOperation::read, failure, itemPath));
            return std::nullopt;
        }
        fetched = resourceValuesFromStat(itemPath, info, missing);
    }
    AnyDictionary values;
    std::lock_guard lock(cacheMutex_);
    for (auto& [key, value] : fetched) cache_[key] = value;
    for (const auto& key : keys)
        if (auto it = cache_.find(key); it != cache_.end()) values[key] = it->second;
    return values;
}

bool NSURL::getResourceValue(Any* value, const NSURLResourceKey& key, NSErrorPtr* error) const {
    auto values = resourceValuesForKeys({key}, error);
    if (!values) return false;
    // The dictionary is a local copy, so operator[] may add an empty entry for an absent key. That
    // entry is the null value the caller gets.
    if (value) *value = (*values)[key];
    return true;
}

// Cached values have no expiry. They are served until removed or overwritten, so a changed item
// needs this call or the one for a single key before it is read afresh.
void NSURL::removeAllCachedResourceValues() const {
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

void NSURL::removeCachedResourceValueForKey(const NSURLResourceKey& key) const {
    std::lock_guard lock(cacheMutex_);
    cache_.erase(key);
}

void NSURL::setTemporaryResourceValues(const AnyDictionary& values) const {
    std::lock_guard lock(cacheMutex_);
    // Given keys replace cached ones and the others stay. Later requests for them are answered
    // without reading the item.
    for (const auto& [key, value] : values) cache_[key] = value;
}

bool NSURL::checkResourceIsReachableAndReturnError(NSErrorPtr* error) const {
    if (!isFileURL()) {
        NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError));
        return false;
    }
    FileStat info;
    // Here a final link is followed, unlike in resourceValuesForKeys, so a link with a missing
    // target is unreachable. The cache is not consulted.
    if (int failure = fileStatAt(AT_FDCWD, path(), true, info)) {
        NSErrorSet(error, fileError(FileOperation::read, failure, path()));
        return false;
    }
    return true;
}
