/*
 * Chooses a 32-point icon for a path, a content type or a type string. Each public method reduces
 * its input to a list of icon names, and themeIcon turns that list into an image through the icon
 * theme. Folders have names of their own; everything else goes through a file name, real or made
 * up, so that a single MIME lookup serves all three ways in.
 */
#include <sys/stat.h>

#include "AppKit/IconTheme.h"
#include "AppKit/MimeApps.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSWorkspace.h"
#include "UniformTypeIdentifiers/UTType.h"

namespace {

constexpr CGFloat kIconPoints = 32;
const std::vector<std::string> kFolderNames{"folder", "inode-directory"};

// Null when the theme has no file for the names or the file cannot be loaded, so callers must
// expect no image. The size is set in points whatever the file's pixel size.
std::shared_ptr<NSImage> themeIcon(const std::vector<std::string>& names) {
    auto file = IconTheme::lookup(names, static_cast<int>(kIconPoints));
    if (!file) return nullptr;
    auto image = NSImage::initWithContentsOfFile(*file);
    if (image) image->setSize({kIconPoints, kIconPoints});
    return image;
}

// Icon names for a file name by its type in the shared MIME database; the
// generic document when the name tells nothing.
std::vector<std::string> namesForFileName(const std::string& fileName) {
    std::vector<std::string> names;
    // The names for the MIME type go in first and the generic ones are added behind them, from the
    // specific to the vague.
    if (auto mime = MimeApps::mimeTypeForFileName(fileName)) names = IconTheme::iconNamesForMimeType(*mime);
    for (const char* generic : {"application-octet-stream", "text-x-generic", "unknown"}) names.push_back(generic);
    return names;
}

bool isFolderType(const UTType& type) {
    return type.conforms(UTType::folder()) || type.conforms(UTType::directory());
}

}  // namespace

std::string NSFileTypeForHFSTypeCode(OSType code) {
    std::string text = "'";
    // Highest byte first: 0x666c6472 gives f, l, d, r and so 'fldr', six characters with the
    // quotes.
    for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xff);
    return text + "'";
}

std::shared_ptr<NSImage> NSWorkspace::iconForFile(const std::string& path) const {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder gets the folder icon. A path that does
    // not exist goes on and is judged by its name alone.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return themeIcon(kFolderNames);
    auto slash = path.find_last_of('/');
    return themeIcon(namesForFileName(slash == std::string::npos ? path : path.substr(slash + 1)));
}

std::shared_ptr<NSImage> NSWorkspace::iconForContentType(const UTType& contentType) const {
    if (isFolderType(contentType)) return themeIcon(kFolderNames);
    auto extension = contentType.preferredFilenameExtension();
    // Only the extension counts, so any stem will do: "png" is looked up as "file.png". Without an
    // extension the empty name leads to the generic document.
    return themeIcon(namesForFileName(extension ? "file." + *extension : std::string()));
}

std::shared_ptr<NSImage> NSWorkspace::iconForFileType(const std::string& fileType) const {
    if (fileType == NSFileTypeForHFSTypeCode(0x666c6472 /* fldr */)) return themeIcon(kFolderNames);
    // A string that is not a declared type identifier falls through and is taken as a file
    // extension.
    if (auto type = UTType::typeWithIdentifier(fileType); type && type->isDeclared())
        return iconForContentType(*type);
    if (fileType.empty() || fileType.find('/') != std::string::npos) return themeIcon(namesForFileName({}));
    return themeIcon(namesForFileName("file." + fileType));
}
