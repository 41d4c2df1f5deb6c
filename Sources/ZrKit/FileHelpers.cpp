/*
 * Answers questions about items on disk through the shared file manager, URLs and the type
 * registry. The URL overloads treat a null URL as false and otherwise pass its path to the text
 * overloads. Type tests first reduce a path to the lower-cased extension of an existing file, then
 * ask whether the type registered for it conforms to a wanted one. The common-folder functions
 * lead to TopUrl, which replaces each item by its nearest existing folder and keeps the leading
 * path components that all of them share.
 */
#include "ZrKit/FileHelpers.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSString.h"
#include "UniformTypeIdentifiers/UTTypeLegacy.h"

namespace {

// NSURLIsPackageKey of the item at the path: true, false, or none when it
// cannot be read or has no value.
std::optional<bool> packageFlag(const std::string& path) {
    auto url = NSURL::fileURLWithPath(path);
    Any value;
    if (!url || !url->getResourceValue(&value, NSURLIsPackageKey)) return std::nullopt;
    if (const bool* flag = value.asBool()) return *flag;
    return std::nullopt;
}

// The lower-cased extension of an existing file; none for folders, missing
// items and names without extension.
std::optional<std::string> fileExtension(const std::string& path) {
    bool isDirectory = false;
    if (!fm()->fileExistsAtPath(path, &isDirectory) || isDirectory) return std::nullopt;
    std::string extension;
    // Lowers with the root locale, because a Turkish locale would map "I" to a dotless letter and
    // "GIF" would no longer match "gif".
    icu::UnicodeString::fromUTF8(NSString::pathExtension(path)).toLower(icu::Locale::getRoot()).toUTF8String(extension);
    if (extension.empty()) return std::nullopt;
    return extension;
}

// Restricts the lookup to types that conform to data, so an extension known only for a folder-like
// type is not matched to a file.
std::optional<UTType> dataTypeForExtension(const std::string& extension) {
    return UTType::typeWithFilenameExtension(extension, UTType::data());
}

// A path as a file URL, the empty text and "." standing for the root.
NSURLPtr fileURLFromText(const std::string& path) {
    return NSURL::fileURLWithPath(path.empty() || path == "." ? std::string("/") : path);
}

std::vector<NSURLPtr> fileURLsFromTexts(const std::vector<std::string>& paths) {
    std::vector<NSURLPtr> urls;
    urls.reserve(paths.size());
    for (const auto& path : paths) urls.push_back(fileURLFromText(path));
    return urls;
}

}  // namespace

// Returns a reference to the manager's own shared pointer, so callers need not take a share of
// ownership for a single call.
const std::shared_ptr<NSFileManager>& fm() {
    return NSFileManager::defaultManager();
}

bool IsDirectory(const std::string& path) {
    bool isDirectory = false;
    return fm()->fileExistsAtPath(path, &isDirectory) && isDirectory;
}

bool IsDirectory(const NSURLPtr& url) { return url && IsDirectory(url->path()); }

// Checks existence first, and an unreadable package flag counts as no package.
bool IsPackage(const std::string& path) {
    if (!fm()->fileExistsAtPath(path)) return false;
    return packageFlag(path).value_or(false);
}

bool IsPackage(const NSURLPtr& url) { return url && IsPackage(url->path()); }

bool IsDirectoryNotPackage(const std::string& path) {
    if (!IsDirectory(path)) return false;
    // A folder whose package flag cannot be read counts as a plain folder.
    return packageFlag(path) != true;
}

bool IsDirectoryNotPackage(const NSURLPtr& url) { return url && IsDirectoryNotPackage(url->path()); }

bool FileIsAnyOfTypes(const std::string& path, const std::vector<std::string>& typeIdentifiers) {
    auto extension = fileExtension(path);
    if (!extension) return false;
    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({11, 0, 0})) {
        if (auto fileType = dataTypeForExtension(*extension)) {
            for (const auto& identifier : typeIdentifiers) {
                auto type = UTType::typeWithIdentifier(identifier);
                if (type && fileType->conforms(*type)) return true;
            }
            // Once a data type is found its answer is final, and the older interface below is not
            // asked for a second opinion.
            return false;
        }
    }
    // The older registry interface decides where no data type claims the
    // extension, and before macOS 11.
    auto identifier = UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, *extension, std::nullopt);
    if (!identifier) return false;
    for (const auto& entry : typeIdentifiers)
        if (UTTypeConformsTo(*identifier, entry)) return true;
    return false;
}

bool FileIsType(const std::string& path, const std::string& typeIdentifier) {
    // Naming the vector's element type selects the identifier overload, which does the work.
    return FileIsAnyOfTypes(path, std::vector<std::string>{typeIdentifier});
}

bool FileIsType(const NSURLPtr& url, const std::string& typeIdentifier) {
    return url && FileIsType(url->path(), typeIdentifier);
}

// Works with type values alone: if no data type claims the extension the answer is false, with no
// turn to the older interface.
bool FileIsAnyOfTypes(const std::string& path, const std::vector<UTType>& types) {
    auto extension = fileExtension(path);
    if (!extension) return false;
    auto fileType = dataTypeForExtension(*extension);
    if (!fileType) return false;
    for (const auto& type : types)
        if (fileType->conforms(type)) return true;
    return false;
}

bool FileIsType(const std::string& path, const UTType& type) {
    return FileIsAnyOfTypes(path, std::vector<UTType>{type});
}

bool FileIsType(const NSURLPtr& url, const UTType& type) { return url && FileIsType(url->path(), type); }

// Climbs from the item until something exists. For /a/b/x/y where only /a/b exists, it tries y,
// then x, and stops at /a/b. A null URL gives the root.
NSURLPtr ExistingFolder(const NSURLPtr& url) {
    if (!url) return NSURL::fileURLWithPath("/", true);
    NSURLPtr current = url->URLByStandardizingPath();
    bool isDirectory = false;
    while (!fm()->fileExistsAtPath(current->path(), &isDirectory)) {
        NSURLPtr parent = current->URLByDeletingLastPathComponent();
        // At the root, removing the last component no longer changes the path. Without this test
        // the loop would not end if the root itself were reported missing.
        if (parent->path() == current->path()) break;
        current = parent;
    }
    // The climb can stop at a file as well as at a folder, and a file is replaced by the folder
    // that holds it.
    return isDirectory ? current : current->URLByDeletingLastPathComponent();
}

NSURLPtr TopUrl(const std::vector<NSURLPtr>& urls) {
    if (urls.empty()) return NSURL::fileURLWithPath("/");
    std::vector<std::vector<std::string>> lists;
    lists.reserve(urls.size());
    for (const auto& url : urls) lists.push_back(ExistingFolder(url)->pathComponents());

    // The shortest list sets how far the comparison can go, which keeps list[i] below within
    // bounds for every list. The pointer stays valid because lists is not changed after this
    // point.
    const std::vector<std::string>* reference = &lists.front();
    for (const auto& list : lists)
        if (list.size() < reference->size()) reference = &list;

    std::vector<std::string> common;
    // Compares whole components, not characters, so the folders /data/ab and /data/abc share /data
    // and not /data/ab. The first difference ends the search, as equal names further down do not
    // make a common folder.
    for (std::size_t i = 0; i < reference->size(); ++i) {
        const std::string& component = (*reference)[i];
        bool shared = true;
        for (const auto& list : lists)
            if (list[i] != component) {
                shared = false;
                break;
            }
        if (!shared) break;
        common.push_back(component);
    }
    if (common.empty()) return NSURL::fileURLWithPath("/");
    return NSURL::fileURLWithPath(NSString::pathWithComponents(common), true);
}

std::string TopPath(const std::vector<std::string>& paths) { return TopUrl(fileURLsFromTexts(paths))->path(); }

NSURLPtr ParentUrl(const std::vector<NSURLPtr>& urls) {
    std::vector<NSURLPtr> parents;
    parents.reserve(urls.size());
    // A null entry is passed on as null. TopUrl then counts it as the root, which makes the common
    // folder "/".
    for (const auto& url : urls) parents.push_back(url ? url->URLByDeletingLastPathComponent() : url);
    return TopUrl(parents);
}

// Gives a URL, unlike TopPath, which gives a text.
NSURLPtr ParentPath(const std::vector<std::string>& paths) { return ParentUrl(fileURLsFromTexts(paths)); }
