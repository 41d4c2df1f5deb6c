/*
 * Picks the reader or writer for a property list's form and leaves the parsing and encoding to the
 * format functions. Reading tests the binary signature on the raw bytes first, then decodes the
 * rest to text, and takes whatever does not look like XML as the old-style form. Writing goes by
 * the requested format alone.
 */
#include "Foundation/NSPropertyListSerialization.h"

#include <cstring>

#include "Foundation/PropertyListFormats.h"
#include "Foundation/TextDecoding.h"

using namespace foundation_detail;

namespace {

bool looksLikeXML(std::string_view text) {
    auto start = text.find_first_not_of(" \t\r\n");
    // Blank text is not XML and so goes on to the old-style reader.
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    return text.starts_with("<?xml") || text.starts_with("<!") || text.starts_with("<plist");
}

}  // namespace

bool NSPropertyListSerialization::propertyList(const Any& plist, NSPropertyListFormat format) {
    if (format == NSPropertyListXMLFormat_v1_0) return !xmlPropertyListProblem(plist);
    if (format != NSPropertyListBinaryFormat_v1_0) return false;
    return !propertyListProblem(plist);
}

std::optional<Any> NSPropertyListSerialization::propertyListWithData(const NSData& data, NSPropertyListReadOptions,
                                                                     NSPropertyListFormat* format, std::string* error) {
    std::string ignored;
    // The readers get a valid pointer even when the caller wants no message; clearing it removes
    // text left from an earlier call.
    std::string* why = error ? error : &ignored;
    why->clear();
    // The length test comes first so that memcmp never reads past a shorter input.
    if (data.length() >= 6 && std::memcmp(data.bytes(), "bplist", 6) == 0) {
        // The form is reported before parsing, so the caller learns it even when the reader then
        // fails.
        if (format) *format = NSPropertyListBinaryFormat_v1_0;
        return readBinaryPropertyList(data.bytes(), data.length(), why);
    }
    auto text = decodeUnicodeText(data.bytes(), data.length(), false);
    if (!text) {
        *why = "Property list: the text encoding could not be read.";
        return std::nullopt;
    }
    if (looksLikeXML(*text)) {
        if (format) *format = NSPropertyListXMLFormat_v1_0;
        return readXMLPropertyList(*text, why);
    }
    if (format) *format = NSPropertyListOpenStepFormat;
    return readOpenStepPropertyList(*text, false, why);
}

std::optional<NSData> NSPropertyListSerialization::dataWithPropertyList(const Any& plist, NSPropertyListFormat format,
                                                                        NSPropertyListWriteOptions, std::string* error) {
    if (format == NSPropertyListXMLFormat_v1_0) {
        std::string out;
        if (!writeXMLPropertyList(plist, out, error)) return std::nullopt;
        return NSData::fromString(out);
    }
    if (format == NSPropertyListBinaryFormat_v1_0) {
        std::vector<std::uint8_t> out;
        if (!writeBinaryPropertyList(plist, out, error)) return std::nullopt;
        return NSData(std::move(out));
    }
    // Reached for the old-style format too, which can be read but not written.
    if (error) *error = "Property list format " + std::to_string(format) + " cannot be written.";
    return std::nullopt;
}
