/*
 * Holds the table of declared types and the rules for lookup, dynamic names and conformance. The
 * table is turned into searchable records on first use and is not changed afterwards, so pointers
 * to its records can be handed out freely. Names are lowered before they are compared. A dynamic
 * identifier needs no record, as its extension and supertype are read back out of its text.
 * Conformance is a search through the parents, starting from the record or from the supertype in
 * the dynamic name.
 */
#include "UniformTypeIdentifiers/UTTypeRegistry.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace uti_detail {

namespace {

// One table line in plain literals, so that the table can be a compile-time constant. Extensions
// and MIME types must be written in lower case, because searches lower the wanted tag and not
// these. Row order matters as well: when several types claim a tag, the earlier row comes first.
struct Row {
    const char* identifier;
    const char* parents;     // space-separated
    const char* extensions;  // space-separated, preferred first
    const char* mimeTypes;   // space-separated, preferred first
};

// The system-declared types that files on this system commonly have, with
// the conformance the platform declares for them.
constexpr Row kRows[] = {
    {"public.item", "", "", ""},
    {"public.content", "", "", ""},
    {"public.data", "public.item", "", "application/octet-stream"},
    {"public.directory", "public.item", "", ""},
    {"public.folder", "public.directory", "", ""},
    {"public.volume", "public.folder", "", ""},
    {"public.symlink", "public.item", "", ""},
    {"public.executable", "public.item", "", ""},
    {"public.unix-executable", "public.data public.executable", "", ""},
    {"com.apple.package", "public.directory", "", ""},
    {"com.apple.bundle", "public.directory", "bundle", ""},
    {"com.apple.application", "public.executable", "", ""},
    {"com.apple.application-bundle", "com.apple.application com.apple.bundle com.apple.package", "app", ""},
    {"com.apple.application-and-system-extension", "com.apple.bundle com.apple.package", "appex", ""},
    {"com.apple.plugin", "com.apple.bundle com.apple.package", "plugin", ""},
    {"com.apple.framework", "com.apple.bundle", "framework", ""},
    {"com.apple.kernel-extension", "com.apple.bundle com.apple.package", "kext", ""},
    {"com.apple.xpc-service", "com.apple.bundle com.apple.package", "xpc", ""},
    {"com.apple.systempreference.prefpane", "com.apple.bundle com.apple.package", "prefpane", ""},
    {"com.apple.rtfd", "com.apple.package public.composite-content", "rtfd", ""},
    {"public.composite-content", "public.content", "", ""},
    {"public.text", "public.data public.content", "", "text/plain"},
    {"public.plain-text", "public.text", "txt text", "text/plain"},
    {"public.utf8-plain-text", "public.plain-text", "", ""},
    {"public.utf16-plain-text", "public.plain-text", "", ""},
    {"public.delimited-values-text", "public.text", "", ""},
    {"public.comma-separated-values-text", "public.delimited-values-text", "csv", "text/csv"},
    {"public.tab-separated-values-text", "public.delimited-values-text", "tsv", "text/tab-separated-values"},
    {"public.rtf", "public.text", "rtf", "text/rtf application/rtf"},
    {"public.html", "public.text", "html htm shtml", "text/html"},
    {"public.xml", "public.text", "xml", "application/xml text/xml"},
    {"public.json", "public.text", "json", "application/json"},
    {"public.yaml", "public.text", "yaml yml", "application/x-yaml"},
    {"public.log", "public.plain-text", "log", ""},
    {"net.daringfireball.markdown", "public.plain-text", "md markdown", "text/markdown"},
    {"public.source-code", "public.plain-text", "", ""},
    {"public.c-source", "public.source-code", "c", "text/x-c"},
    {"public.c-header", "public.source-code", "h", ""},
    {"public.c-plus-plus-source", "public.source-code", "cpp cc cxx c++ cp", "text/x-c++"},
    {"public.c-plus-plus-header", "public.source-code", "hpp hh hxx h++", ""},
    {"public.objective-c-source", "public.source-code", "m", ""},
    {"public.swift-source", "public.source-code", "swift", ""},
    {"public.script", "public.source-code", "", ""},
    {"public.shell-script", "public.script", "sh command", "application/x-sh"},
    {"public.zsh-script", "public.shell-script", "zsh", ""},
    {"public.python-script", "public.script", "py", "text/x-python"},
    {"public.ruby-script", "public.script", "rb", "text/x-ruby"},
    {"public.perl-script", "public.script", "pl pm", "text/x-perl"},
    {"com.netscape.javascript-source", "public.source-code public.executable", "js mjs", "text/javascript"},
    {"com.apple.property-list", "public.data", "plist", ""},
    {"com.apple.log", "public.log", "", ""},
    {"public.image", "public.data public.content", "", ""},
    {"public.jpeg", "public.image", "jpeg jpg jpe", "image/jpeg"},
    {"public.png", "public.image", "png", "image/png"},
    {"public.tiff", "public.image", "tiff tif", "image/tiff"},
    {"com.compuserve.gif", "public.image", "gif", "image/gif"},
    {"public.heif-standard", "public.image", "", ""},
    {"public.heic", "public.heif-standard", "heic", "image/heic"},
    {"public.heif", "public.heif-standard", "heif", "image/heif"},
    {"com.microsoft.bmp", "public.image", "bmp", "image/bmp"},
    {"com.microsoft.ico", "public.image", "ico", "image/vnd.microsoft.icon"},
    {"com.apple.icns", "public.image", "icns", "image/icns"},
    {"org.webmproject.webp", "public.image", "webp", "image/webp"},
    {"public.svg-image", "public.image", "svg svgz", "image/svg+xml"},
    {"com.adobe.pdf", "public.data public.composite-content", "pdf", "application/pdf"},
    {"public.audiovisual-content", "public.data public.content", "", ""},
    {"public.movie", "public.audiovisual-content", "", ""},
    {"public.video", "public.movie", "", ""},
    {"public.audio", "public.audiovisual-content", "", ""},
    {"public.mpeg-4", "public.movie", "mp4 mpeg4", "video/mp4"},
    {"com.apple.quicktime-movie", "public.movie", "mov qt", "video/quicktime"},
    {"public.avi", "public.movie", "avi", "video/avi video/x-msvideo"},
    {"public.mpeg", "public.movie", "mpg mpeg m2v", "video/mpeg"},
    {"org.webmproject.webm", "public.movie", "webm", "video/webm"},
    {"public.mp3", "public.audio", "mp3", "audio/mpeg"},
    {"public.mpeg-4-audio", "public.mpeg-4 public.audio", "m4a", "audio/mp4"},
    {"com.microsoft.waveform-audio", "public.audio", "wav wave", "audio/wav audio/x-wav"},
    {"public.aiff-audio", "public.audio", "aiff aif", "audio/aiff"},
    {"org.xiph.flac", "public.audio", "flac", "audio/flac"},
    {"public.archive", "public.data", "", ""},
    {"public.zip-archive", "public.archive", "zip", "application/zip"},
    {"org.gnu.gnu-zip-archive", "public.archive", "gz gzip", "application/gzip"},
    {"public.bzip2-archive", "public.archive", "bz2 bzip2", "application/x-bzip2"},
    {"public.tar-archive", "public.archive", "tar", "application/x-tar"},
    {"org.7-zip.7-zip-archive", "public.archive", "7z", "application/x-7z-compressed"},
    {"com.apple.installer-package-archive", "public.archive", "pkg mpkg", ""},
    {"public.disk-image", "public.data", "", ""},
    {"com.apple.disk-image-udif", "public.disk-image", "dmg", "application/x-apple-diskimage"},
    {"public.iso-image", "public.disk-image", "iso", "application/x-iso9660-image"},
    {"public.font", "public.data public.content", "", ""},
    {"public.truetype-ttf-font", "public.font", "ttf", "font/ttf"},
    {"public.opentype-font", "public.font", "otf", "font/otf"},
    {"public.database", "public.data", "", ""},
    {"org.sqlite.sqlite3", "public.database", "sqlite sqlite3 db", "application/vnd.sqlite3"},
    {"com.microsoft.word.doc", "public.data public.composite-content", "doc", "application/msword"},
    {"com.microsoft.excel.xls", "public.data public.composite-content", "xls", "application/vnd.ms-excel"},
    {"com.microsoft.powerpoint.ppt", "public.data public.composite-content", "ppt", "application/vnd.ms-powerpoint"},
    {"org.openxmlformats.wordprocessingml.document", "public.zip-archive public.composite-content", "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"org.openxmlformats.spreadsheetml.sheet", "public.zip-archive public.composite-content", "xlsx",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"org.openxmlformats.presentationml.presentation", "public.zip-archive public.composite-content", "pptx",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

// isDynamicIdentifier and supertypeIdentifiers cut this prefix off by its length, and
// UTType::preferredFilenameExtension repeats the literal, so a change has to be made there too.
constexpr const char* kDynamicPrefix = "dyn.ext.";

// Splits at white space and keeps the order, which is what makes the first extension the preferred
// one. An empty text gives an empty list.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// The map stores positions and not pointers, since the vector may move its elements while it is
// being filled.
struct Registry {
    std::vector<Declaration> declarations;
    std::map<std::string, std::size_t> byIdentifier;  // lower-case identifier -> index

    Registry() {
        for (const auto& row : kRows) {
            // The size before the push is the index the new record will get, so this must come
            // before push_back. A repeated identifier would keep pointing at its first row.
            byIdentifier.emplace(lowercase(row.identifier), declarations.size());
            declarations.push_back({row.identifier, words(row.parents), words(row.extensions), words(row.mimeTypes)});
        }
    }
};

const Registry& registry() {
    // Built on the first call, and C++ makes that initialization happen once even if several
    // threads arrive together. Later calls only read it.
    static const Registry instance;
    return instance;
}

// A dot would make the end of the extension ambiguous in a dynamic name, where the supertype
// follows the next dot. A slash cannot be part of a file name.
bool validExtension(const std::string& extension) {
    return !extension.empty() && extension.find_first_of("./") == std::string::npos;
}

// The member pointer chooses which list is searched, so extensions and MIME types share one scan
// over all records. The result follows table order and is empty for an unknown tag.
std::vector<const Declaration*> declarationsWithTag(const std::string& tag,
                                                    std::vector<std::string> Declaration::*list) {
    std::vector<const Declaration*> result;
    std::string wanted = lowercase(tag);
    for (const auto& declaration : registry().declarations)
        for (const auto& value : declaration.*list)
            if (value == wanted) {
                result.push_back(&declaration);
                // One match is enough; going on could list the same record twice.
                break;
            }
    return result;
}

}  // namespace

// Lowers ASCII letters alone and leaves other bytes as they are, so the result does not depend on
// the locale. "A" is 65 and "a" is 97, hence the 32.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); });
    return text;
}

// Null when no declared type has the identifier, which includes dynamic identifiers. The record
// belongs to the registry and must not be freed.
const Declaration* declaration(const std::string& identifier) {
    const auto& r = registry();
    auto it = r.byIdentifier.find(lowercase(identifier));
    return it == r.byIdentifier.end() ? nullptr : &r.declarations[it->second];
}

// The extension is given without its dot: "JPG" finds public.jpeg, ".jpg" finds nothing.
std::vector<const Declaration*> declarationsWithExtension(const std::string& extension) {
    return declarationsWithTag(extension, &Declaration::extensions);
}

// A MIME type may have several claimants: "text/plain" gives public.text and then
// public.plain-text, in table order.
std::vector<const Declaration*> declarationsWithMIMEType(const std::string& mimeType) {
    return declarationsWithTag(mimeType, &Declaration::mimeTypes);
}

// "FOO" with public.text gives "dyn.ext.foo.public.text"; with public.data or no supertype it
// gives "dyn.ext.foo". Leaving public.data out means that equal types get equal names.
std::optional<std::string> dynamicIdentifier(const std::string& extension,
                                             const std::optional<std::string>& supertype) {
    if (!validExtension(extension)) return std::nullopt;
    std::string identifier = kDynamicPrefix + lowercase(extension);
    if (supertype && lowercase(*supertype) != "public.data") {
        const Declaration* declared = declaration(*supertype);
        // An undeclared supertype is refused, because isDynamicIdentifier would not accept the
        // resulting name.
        if (!declared) return std::nullopt;
        identifier += "." + lowercase(declared->identifier);
    }
    return identifier;
}

// Accepts the names dynamicIdentifier builds, in any case. The extension must be valid, and a
// supertype, if there is a dot after it, must be declared: "dyn.ext.foo.public.text" passes, while
// "dyn.ext." and "dyn.ext.foo." do not.
bool isDynamicIdentifier(const std::string& identifier) {
    std::string lower = lowercase(identifier);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    if (lower.rfind(kDynamicPrefix, 0) != 0) return false;
    std::string rest = lower.substr(std::char_traits<char>::length(kDynamicPrefix));
    std::size_t dot = rest.find('.');
    // Without a dot the position is npos and the whole rest is the extension.
    std::string extension = rest.substr(0, dot);
    if (!validExtension(extension)) return false;
    return dot == std::string::npos || declaration(rest.substr(dot + 1)) != nullptr;
}

// The result is in lower case and leaves out the type itself. For public.mpeg-4-audio the walk
// gives public.mpeg-4, public.audio, public.movie, public.audiovisual-content, public.data,
// public.content and public.item.
std::vector<std::string> supertypeIdentifiers(const std::string& identifier) {
    std::vector<std::string> queue;
    std::string lower = lowercase(identifier);
    if (isDynamicIdentifier(lower)) {
        std::string rest = lower.substr(std::char_traits<char>::length(kDynamicPrefix));
        std::size_t dot = rest.find('.');
        // A name without a supertype stands for public.data. Otherwise everything after the first
        // dot is the supertype, which isDynamicIdentifier has already found to be declared.
        queue.push_back(dot == std::string::npos ? "public.data" : rest.substr(dot + 1));
    } else if (const Declaration* declared = declaration(lower)) {
        for (const auto& parent : declared->parents) queue.push_back(lowercase(parent));
    } else {
        // Text that names no type has no supertypes, so conformsTo matches it with itself alone.
        return {};
    }
    // Breadth first: nearest supertypes come first, each one once.
    std::set<std::string> seen{lower};
    std::vector<std::string> result;
    // The queue grows inside the loop, so it is walked by index; iterators would be invalidated by
    // push_back.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // The set starts with the type itself, so neither a shared ancestor nor a circular
        // declaration can add an entry twice or keep the loop running.
        if (!seen.insert(queue[i]).second) continue;
        result.push_back(queue[i]);
        // The parents are read from the registry's record and not from the queue, so adding to the
        // queue does not disturb them.
        if (const Declaration* declared = declaration(queue[i]))
            for (const auto& parent : declared->parents) queue.push_back(lowercase(parent));
    }
    return result;
}

// A type conforms to itself, even when the text names no type. Otherwise the whole supertype list
// is searched: public.png reaches public.data through public.image, so that pair is true, while
// the reverse is false.
bool conformsTo(const std::string& identifier, const std::string& other) {
    // Both sides are lowered because supertypeIdentifiers returns lower-case texts and the search
    // below compares them exactly.
    std::string a = lowercase(identifier), b = lowercase(other);
    if (a == b) return true;
    auto supertypes = supertypeIdentifiers(a);
    return std::find(supertypes.begin(), supertypes.end(), b) != supertypes.end();
}

}  // namespace uti_detail
