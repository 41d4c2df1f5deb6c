/*
 * Chooses the sentence that describes a file error and fills in the names of the item and folders
 * involved. The error's code and the variant from its user info select a row of a fixed table; the
 * paths in the user info then decide which of the row's texts can be used. Missing information
 * leads to a more general sentence, and a code outside the table to no text at all.
 */
#include "Foundation/FileErrorTexts.h"

#include <string_view>

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// One code's sentences. "%1" is the item's name, "%2" the name of the folder
// that receives it (moves and copies), "%P" the name of the folder holding
// the item. An empty text means "use the default wording".
struct Wording {
    // Several rows may share a code; code and variant together identify a row.
    long code;
    const char* variant;  // "" for the default wording
    // Needs the item's name, and in move and copy rows the destination folder as well.
    const char* withName;
    // Used when the item's name is unknown; empty in move and copy rows, which then borrow the
    // text of the code's default row.
    const char* withoutName;
};

// Each code here has a row with the variant "", which the fallbacks rely on; a new code needs one
// too. The first match wins, so a second row with the same code and variant would never be used.
const Wording kWordings[] = {
    {NSFileNoSuchFileError, "", "The file “%1” doesn’t exist.", "The file doesn’t exist."},
    {NSFileNoSuchFileError, "Folder", "The folder “%1” doesn’t exist.", "The folder doesn’t exist."},
    {NSFileNoSuchFileError, "Remove", "“%1” couldn’t be removed.", "The item couldn’t be removed."},
    {NSFileNoSuchFileError, "Move",
     "“%1” couldn’t be moved to “%2” because either the former doesn’t exist, or the folder containing the latter "
     "doesn’t exist.",
     ""},
    {NSFileNoSuchFileError, "Copy",
     "“%1” couldn’t be copied to “%2” because either the former doesn’t exist, or the folder containing the latter "
     "doesn’t exist.",
     ""},
    {NSFileLockingError, "", "The file “%1” couldn’t be locked.", "The file couldn’t be locked."},
    {NSFileReadUnknownError, "", "The file “%1” couldn’t be opened.", "The file couldn’t be opened."},
    {NSFileReadNoPermissionError, "", "The file “%1” couldn’t be opened because you don’t have permission to view it.",
     "The file couldn’t be opened because you don’t have permission to view it."},
    {NSFileReadInvalidFileNameError, "", "The file “%1” couldn’t be opened because the file name is invalid.",
     "The file couldn’t be opened because the file name is invalid."},
    {NSFileReadCorruptFileError, "", "The file “%1” couldn’t be opened because it isn’t in the correct format.",
     "The file couldn’t be opened because it isn’t in the correct format."},
    {NSFileReadNoSuchFileError, "", "The file “%1” couldn’t be opened because there is no such file.",
     "The file couldn’t be opened because there is no such file."},
    {NSFileReadNoSuchFileError, "Folder", "The folder “%1” doesn’t exist.", "The folder doesn’t exist."},
    {NSFileReadInapplicableStringEncodingError, "", "The file “%1” couldn’t be opened using the specified text encoding.",
     "The file couldn’t be opened using the specified text encoding."},
    {NSFileReadUnsupportedSchemeError, "",
     "The file “%1” couldn’t be opened because the specified URL type isn’t supported.",
     "The file couldn’t be opened because the specified URL type isn’t supported."},
    {NSFileReadTooLargeError, "", "The file “%1” couldn’t be opened because it is too large.",
     "The file couldn’t be opened because it is too large."},
    {NSFileReadUnknownStringEncodingError, "",
     "The file “%1” couldn’t be opened because the text encoding of its contents can’t be determined.",
     "The file couldn’t be opened because the text encoding of its contents can’t be determined."},
    {NSFileWriteUnknownError, "", "The file “%1” couldn’t be saved in the folder “%P”.", "The file couldn’t be saved."},
    {NSFileWriteUnknownError, "Remove", "“%1” couldn’t be removed.", "The item couldn’t be removed."},
    {NSFileWriteUnknownError, "Move", "“%1” couldn’t be moved to “%2”.", ""},
    {NSFileWriteUnknownError, "Copy", "“%1” couldn’t be copied to “%2”.", ""},
    {NSFileWriteNoPermissionError, "", "You don’t have permission to save the file “%1” in the folder “%P”.",
     "You don’t have permission to save the file."},
    {NSFileWriteNoPermissionError, "Remove", "“%1” couldn’t be removed because you don’t have permission to access it.",
     "The item couldn’t be removed because you don’t have permission to access it."},
    {NSFileWriteNoPermissionError, "Move", "“%1” couldn’t be moved because you don’t have permission to access “%2”.",
     ""},
    {NSFileWriteNoPermissionError, "Copy", "“%1” couldn’t be copied because you don’t have permission to access “%2”.",
     ""},
    {NSFileWriteInvalidFileNameError, "", "The file “%1” couldn’t be saved because the file name is invalid.",
     "The file couldn’t be saved because the file name is invalid."},
    {NSFileWriteFileExistsError, "", "The file “%1” couldn’t be saved because a file with the same name already exists.",
     "The file couldn’t be saved because a file with the same name already exists."},
    {NSFileWriteFileExistsError, "Move", "“%1” couldn’t be moved to “%2” because an item with the same name already exists.",
     ""},
    {NSFileWriteFileExistsError, "Copy",
     "“%1” couldn’t be copied to “%2” because an item with the same name already exists.", ""},
    {NSFileWriteInapplicableStringEncodingError, "", "The file “%1” couldn’t be saved using the specified text encoding.",
     "The file couldn’t be saved using the specified text encoding."},
    {NSFileWriteUnsupportedSchemeError, "",
     "The file “%1” couldn’t be saved because the specified URL type isn’t supported.",
     "The file couldn’t be saved because the specified URL type isn’t supported."},
    {NSFileWriteOutOfSpaceError, "", "The file “%1” couldn’t be saved because there isn’t enough space.",
     "The file couldn’t be saved because there isn’t enough space."},
    {NSFileWriteOutOfSpaceError, "Move", "“%1” couldn’t be moved to “%2” because there isn’t enough space.", ""},
    {NSFileWriteOutOfSpaceError, "Copy", "“%1” couldn’t be copied to “%2” because there isn’t enough space.", ""},
    {NSFileWriteVolumeReadOnlyError, "", "The file “%1” couldn’t be saved because the volume is read only.",
     "The file couldn’t be saved because the volume is read only."},
};

// Finds the row with exactly this code and variant, or null. The result points into the constant
// table and stays valid.
const Wording* findWording(long code, std::string_view variant) {
    for (const auto& wording : kWordings)
        if (wording.code == code && variant == wording.variant) return &wording;
    return nullptr;
}

// Accepts the variant as a text or as an array whose first element is a text. Anything else gives
// "", which selects the default wording.
std::string variantOf(const AnyDictionary& info) {
    auto it = info.find(NSUserStringVariantErrorKey);
    if (it == info.end()) return {};
    if (auto* text = it->second.asString()) return *text;
    if (auto* array = it->second.asArray(); array && !array->empty())
        if (auto* text = array->front().asString()) return *text;
    return {};
}

// Accepts a path given as a text or as a URL object. A missing entry and one of another type both
// give an empty path, which callers treat as unknown.
std::string pathOf(const AnyDictionary& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return {};
    if (auto* text = it->second.asString()) return *text;
    if (auto url = it->second.asObject<NSURL>()) return url->path();
    return {};
}

// Works on its own copy of the wording, so the table's text stays as it is.
std::string fill(std::string text, const std::string& name, const std::string& destinationFolder,
                 const std::string& parentFolder) {
    auto replace = [&text](std::string_view marker, const std::string& value) {
        // Continues behind the inserted value, so a file that is itself named "%1" can't keep the
        // loop running forever.
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
            text.replace(at, marker.size(), value);
    };
    replace("%1", name);
    replace("%2", destinationFolder);
    replace("%P", parentFolder);
    return text;
}

}  // namespace

// For example, an out-of-space error with the variant "Move", the path "/a/x.txt" and no
// destination finds the move row, can't fill its "%2", and ends with the default row: The file
// “x.txt” couldn’t be saved because there isn’t enough space.
std::optional<std::string> cocoaFileErrorText(long code, const AnyDictionary& userInfo) {
    std::string variant = variantOf(userInfo);
    const Wording* wording = findWording(code, variant);
    // A variant without a row of its own for this code is treated like no variant.
    if (!wording) wording = findWording(code, "");
    if (!wording) return std::nullopt;

    std::string path = pathOf(userInfo, NSFilePathErrorKey);
    // The URL counts only when the path entry is missing or empty.
    if (path.empty()) path = pathOf(userInfo, NSURLErrorKey);
    std::string destination = pathOf(userInfo, NSDestinationFilePathErrorKey);
    std::string name = path.empty() ? std::string() : NSString::lastPathComponent(path);
    // The destination is the item's new path, so its last component is removed first: "/b/c/x.txt"
    // gives "c".
    std::string destinationFolder =
        destination.empty() ? std::string()
                            : NSString::lastPathComponent(NSString::stringByDeletingLastPathComponent(destination));
    std::string parentFolder =
        path.empty() ? std::string() : NSString::lastPathComponent(NSString::stringByDeletingLastPathComponent(path));

    // A wording is usable when every name it mentions is known; a move or
    // copy wording without the destination falls back to the code's default
    // wording, and a wording without the item's name to its nameless form.
    auto usable = [&](const Wording* candidate) {
        std::string_view text = candidate->withName;
        // "%P" is not tested, because an unknown parent folder only costs its own phrase, which is
        // cut out below. Every text with a name mentions "%1", so an empty name rules them all
        // out.
        return !name.empty() && (text.find("%2") == std::string_view::npos || !destinationFolder.empty());
    };
    // Looked up again because `wording` may be a variant's row; without a variant both are the
    // same row.
    const Wording* plain = findWording(code, "");
    std::string text;
    // Goes from the specific to the general: the variant's text with names, the default text with
    // the item's name, then a nameless text. A "Remove" without a path still says that the item
    // couldn’t be removed, while a "Move" without one has no nameless text and takes the default
    // row's.
    if (usable(wording))
        text = wording->withName;
    else if (plain && usable(plain))
        text = plain->withName;
    else
        return std::string(*wording->withoutName || !plain ? wording->withoutName : plain->withoutName);

    // Has to come before the markers are filled in, while the phrase can still be found as written
    // in the table. What remains is a whole sentence: The file “x.txt” couldn’t be saved. The
    // phrase here must match the table's letter for letter, including its curly quotes.
    if (auto at = text.find(" in the folder “%P”"); at != std::string::npos && parentFolder.empty())
        text.erase(at, std::string_view(" in the folder “%P”").size());
    return fill(std::string(text), name, destinationFolder, parentFolder);
}
