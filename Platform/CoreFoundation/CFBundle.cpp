/*
 * Finds the information dictionary for a file URL, from the bundle when the path is a folder and
 * otherwise from a property list embedded in an ELF section. Failures along the way end in a null
 * value or an empty optional, without telling the caller which step failed.
 */
#include "CoreFoundation/CFBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "Foundation/ElfSections.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

// Information lists are a few kilobytes; the cap keeps a hostile file from
// making us read much.
constexpr std::uint64_t kMaxEmbeddedList = 1 << 20;

}  // namespace

std::optional<AnyDictionary> CopyEmbeddedPropertyList(const std::string& path, std::string_view section) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    auto found = findElfSection(fd.get(), section);
    // The size comes from the file, so it is checked before the buffer is allocated.
    if (!found || found->size == 0 || found->size > kMaxEmbeddedList) return std::nullopt;
    std::vector<std::uint8_t> bytes(found->size);
    if (pread(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(found->offset)) !=
        static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    // The assembler may pad the section after the list.
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    auto list = NSPropertyListSerialization::propertyListWithData(NSData(std::move(bytes)));
    if (!list || !list->asDictionary()) return std::nullopt;
    return *list->asDictionary();
}

CFDictionaryRef CFBundleCopyInfoDictionaryForURL(const CFURLRef& url) {
    if (!url || !url->isFileURL()) return Any();
    std::string path = url->path();
    struct stat info;
    // stat follows symbolic links, so a link to a bundle folder is handled as the folder.
    if (stat(path.c_str(), &info) != 0) return Any();
    if (S_ISDIR(info.st_mode)) {
        auto bundle = NSBundle::bundleWithPath(path);
        // An empty dictionary is reported as null, just like a missing bundle.
        if (!bundle || bundle->infoDictionary().empty()) return Any();
        return Any(bundle->infoDictionary());
    }
    auto list = CopyEmbeddedPropertyList(path, kInfoPlistSection);
    return list ? Any(std::move(*list)) : Any();
}
