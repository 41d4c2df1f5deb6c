/*
 * Turns a preference value into the text that `defaults read` prints. DefaultsDescription picks
 * the layout by the value's kind, and for the members of a container it goes through nested, which
 * calls it again with four more columns of indent. A text or date is bare when it is the whole
 * value, but inside a container dates are quoted, and so are texts that need it.
 */
#include "DefaultsText.h"

#include <charconv>
#include <cstdio>

#include "Foundation/PropertyListFormats.h"

namespace {

// Only ASCII letters, digits and bytes from 0x80 up go without quotes, so accented UTF-8 words
// stay bare while "my-key" or "a.b" is quoted. An empty text is quoted so that it can be seen. The
// bytes are taken as unsigned because a signed char would make those above 0x7f negative.
bool needsQuotes(const std::string& text) {
    if (text.empty()) return true;
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
        if (!plain) return true;
    }
    return false;
}

std::string quoted(const std::string& text) {
    if (!needsQuotes(text)) return text;
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front, and a line break becomes the two
        // characters \n, which keeps the entry on one line.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string real(double value) {
    char buffer[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 0.1 prints as 0.1, and the locale has no influence.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

std::string data(const NSData& bytes) {
    std::string out = "{length = " + std::to_string(bytes.length()) + ", bytes = 0x";
    // Room for two digits and the ending zero. The bytes 1 and 10 print as {length = 2, bytes =
    // 0x010a}.
    char hex[3];
    for (std::size_t i = 0; i < bytes.length(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes.bytes()[i]);
        out += hex;
    }
    return out + "}";
}

// A value inside a container: texts quoted where the layout needs it.
std::string nested(const Any& value, int indent) {
    if (const auto* text = value.asString()) return quoted(*text);
    if (value.asDate()) return "\"" + DefaultsDescription(value) + "\"";
    return DefaultsDescription(value, indent);
}

}  // namespace

std::string DefaultsDescription(const Any& value, int indent) {
    // The opening bracket is not indented, since the caller has already begun that line. Members
    // go four columns deeper and the closing bracket returns to this level.
    const std::string pad(indent, ' ');
    const std::string inner(indent + 4, ' ');
    switch (value.kind()) {
    case Any::Kind::boolean: return *value.asBool() ? "1" : "0";
    case Any::Kind::integer: return std::to_string(*value.asInteger());
    case Any::Kind::unsignedInteger: return std::to_string(*value.asUnsigned());
    case Any::Kind::real: return real(*value.asReal());
    case Any::Kind::string: return *value.asString();
    case Any::Kind::data: return data(*value.asData());
    case Any::Kind::date: {
        std::string text = foundation_detail::formatPropertyListDate(*value.asDate()).value_or("");
        // A date in the 20-character form 2024-01-02T03:04:05Z becomes 2024-01-02 03:04:05 +0000.
        // Text of another length, such as the empty one after failed formatting, is left as it is.
        if (text.size() == 20) text = text.substr(0, 10) + " " + text.substr(11, 8) + " +0000";
        return text;
    }
    case Any::Kind::array: {
        const auto& items = *value.asArray();
        if (items.empty()) return "(\n" + pad + ")";
        std::string out = "(\n";
        // Commas stand only between items, so the last one has none, while in a dictionary each
        // member ends with a semicolon.
        for (std::size_t i = 0; i < items.size(); ++i)
            out += inner + nested(items[i], indent + 4) + (i + 1 < items.size() ? ",\n" : "\n");
        return out + pad + ")";
    }
    case Any::Kind::dictionary: {
        std::string out = "{\n";
        for (const auto& [key, member] : *value.asDictionary())
            out += inner + quoted(key) + " = " + nested(member, indent + 4) + ";\n";
        return out + pad + "}";
    }
    case Any::Kind::null:
    case Any::Kind::object: break;
    }
    // A null or object value has no text form here and prints as nothing.
    return "";
}
