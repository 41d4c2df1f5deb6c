// The XML property-list form: reading through pugixml, writing in the
// platform's exact layout (declaration, DOCTYPE, tab indentation, sorted
// keys, base64 data in lines that shorten with depth).

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>

#include "Foundation/Base64Codec.h"
#include "Foundation/PropertyListFormats.h"
#include "Foundation/TextDecoding.h"

namespace foundation_detail {

namespace {

// Converts between XML text and property-list values, and holds the date conversion and the
// validity checks that run before writing. Reading lets pugixml build a tree, then walks it
// recursively, choosing a converter by element name and giving up at the first failure. Writing
// checks the whole value first and then appends to one output string, with the indentation growing
// by one for each nesting level. Dates pass through a day count from 1970 in both directions, so
// the calendar arithmetic is done here in UTC, without the C library's time functions.
constexpr double kSecondsFrom1970To2001 = NSDate::kReferenceDateSince1970;

// Days from 1970-01-01 to a date of the Gregorian calendar, negative before it. For 2001-01-01 the
// shifted year is 2000, era is 5, yoe is 0 and doy is 306, so the result is 5 * 146097 + 306 -
// 719468 = 11323.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    // Integer division rounds toward zero; subtracting 399 makes it round down for negative years,
    // so yoe stays within 0 to 399. Year -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March as 0: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(). Day 11323 becomes 730791 after the shift, which gives era 5 and
// doe 306, then yoe 0, mp 10 and d 1, and finally 2001-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. The last term matters only on
    // the final day of an era, 146096, where the quotient would otherwise reach 400 instead of
    // 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous year, so they move on to the next one
    // here.
    y += m <= 2;
}

// Requires exactly count digits and leaves pos after them. On failure pos stays at the offending
// place, and the callers abandon the whole date.
bool parseDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i, ++pos) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

// The result is a view into the argument, so the text behind it must stay alive while the result
// is used.
std::string_view trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::optional<std::string> formatPropertyListDate(const NSDate& date) {
    // Rounding down, not toward zero, keeps times before the reference date in the right second:
    // half a second before it belongs to the second that precedes it.
    double since1970 = std::floor(date.timeIntervalSinceReferenceDate()) + kSecondsFrom1970To2001;
    // Years beyond five digits have no place in the format.
    if (!std::isfinite(since1970) || std::fabs(since1970) > 3.0e12) return std::nullopt;
    // The range check must come before this cast, because converting NaN, an infinity or a huge
    // double to an integer is undefined. NaN is caught by isfinite alone, since no comparison with
    // it holds.
    auto total = static_cast<std::int64_t>(since1970);
    std::int64_t days = total / 86400, rest = total % 86400;
    // The remainder of a negative total is negative or zero. For -1 the split is day 0 and rest
    // -1, corrected to day -1 and rest 86399, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return std::string(buffer);
}

// Accepts more than formatPropertyListDate() writes: blanks around the text, a signed year, a
// fraction of a second, and a date without a time, which means midnight. The closing Z is always
// required.
std::optional<NSDate> parsePropertyListDate(std::string_view raw) {
    std::string_view text = trim(raw);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    // month and day need no initial value, because parseDigits() sets them before they are read.
    int year = 0, month, day, hour = 0, minute = 0, second = 0;
    std::size_t yearStart = pos;
    // Stopping at six digits keeps the year well inside an int; a seventh digit then fails the
    // test for '-' below.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - yearStart < 6)
        year = year * 10 + (text[pos++] - '0');
    if (pos - yearStart < 4) return std::nullopt;
    if (pos >= text.size() || text[pos++] != '-' || !parseDigits(text, pos, 2, month)) return std::nullopt;
    if (pos >= text.size() || text[pos++] != '-' || !parseDigits(text, pos, 2, day)) return std::nullopt;
    if (pos < text.size() && text[pos] == 'T') {
        ++pos;
        if (!parseDigits(text, pos, 2, hour)) return std::nullopt;
        if (pos >= text.size() || text[pos++] != ':' || !parseDigits(text, pos, 2, minute)) return std::nullopt;
        if (pos >= text.size() || text[pos++] != ':' || !parseDigits(text, pos, 2, second)) return std::nullopt;
    }
    double fraction = 0;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t start = pos;
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start + 1) return std::nullopt;
        // Parsing starts at the point itself, so .25 yields 0.25 directly.
        std::from_chars(text.data() + start, text.data() + pos, fraction);
    }
    // Z has to be the last character; the increment in the middle test happens before pos is
    // compared with the size.
    if (pos >= text.size() || text[pos++] != 'Z' || pos != text.size()) return std::nullopt;
    // Second 60 passes and runs over into the next minute, so 23:59:60 comes out as midnight of
    // the following day. These limits also make the unsigned casts below valid.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::int64_t days = daysFromCivil(negative ? -year : year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // For 2001-01-01T00:00:00Z this is 11323 * 86400 = 978307200 seconds.
    double since1970 = static_cast<double>(days) * 86400.0 + hour * 3600 + minute * 60 + second + fraction;
    return NSDate::dateWithTimeIntervalSince1970(since1970);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Turns pugixml nodes into values; the error target is its only state, so position and depth
// travel as arguments.
class XMLReader {
public:
    explicit XMLReader(std::string* error) : error_(error) {}

    // Element names are matched with their case. Containers pass depth + 1 back into this method
    // for their members, so the check here bounds the recursion.
    std::optional<Any> value(const pugi::xml_node& node, std::size_t depth) {
        if (depth > kPropertyListMaxDepth) return fail("nesting too deep");
        std::string_view name = node.name();
        if (name == "dict") return dictionary(node, depth);
        if (name == "array") return array(node, depth);
        if (name == "string") {
            auto text = plainText(node);
            if (!text) return std::nullopt;
            return Any(std::move(*text));
        }
        if (name == "integer") return integer(node);
        if (name == "real") return real(node);
        if (name == "true" || name == "false") {
            if (node.first_child().type() == pugi::node_element) return fail("<" + std::string(name) + "> holds elements");
            return Any(name == "true");
        }
        if (name == "date") {
            auto text = plainText(node);
            if (!text) return std::nullopt;
            auto date = parsePropertyListDate(*text);
            if (!date) return fail("malformed date \"" + *text + "\"");
            return Any(*date);
        }
        if (name == "data") {
            auto text = plainText(node);
            if (!text) return std::nullopt;
            auto data = base64Decode(*text);
            if (!data) return fail("malformed base64 in <data>");
            return Any(std::move(*data));
        }
        return fail("unknown element <" + std::string(name) + ">");
    }

    // Public because readXMLPropertyList() reports its own failures through it. As only an empty
    // string is written to, the first message stays.
    std::nullopt_t fail(const std::string& text) {
        if (error_ && error_->empty()) *error_ = "XML property list: " + text + ".";
        return std::nullopt;
    }

private:
    // Character data and CDATA of an element that holds no elements.
    std::optional<std::string> plainText(const pugi::xml_node& node) {
        // Text interrupted by a comment or a CDATA section comes as several nodes, so the pieces
        // are joined. An element without content gives an empty text, and blanks are kept; callers
        // that do not want them trim for themselves.
        std::string text;
        for (auto child : node.children()) {
            switch (child.type()) {
                case pugi::node_pcdata:
                case pugi::node_cdata: text += child.value(); break;
                case pugi::node_comment:
                case pugi::node_pi: break;
                default: fail("<" + std::string(node.name()) + "> holds elements"); return std::nullopt;
            }
        }
        return text;
    }

    // Only elements (and white space or comments) may sit inside containers.
    bool onlyElements(const pugi::xml_node& node) {
        for (auto child : node.children()) {
            // Indentation between members is blank text and passes.
            if (child.type() == pugi::node_pcdata && !trim(child.value()).empty()) {
                fail("text inside <" + std::string(node.name()) + ">");
                return false;
            }
        }
        return true;
    }

    std::optional<Any> dictionary(const pugi::xml_node& node, std::size_t depth) {
        if (!onlyElements(node)) return std::nullopt;
        Any::Dictionary result;
        // Holds the key that waits for its value; elements must alternate between the two, so this
        // also tells which one is expected next.
        std::optional<std::string> key;
        for (auto child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            if (!key) {
                if (std::string_view(child.name()) != "key") return fail("a dictionary value without <key>");
                key = plainText(child);
                if (!key) return std::nullopt;
                continue;
            }
            auto member = value(child, depth + 1);
            if (!member) return std::nullopt;
            // A repeated key replaces the earlier value. The reset then makes the next element a
            // key again.
            result[*key] = std::move(*member);
            key.reset();
        }
        if (key) return fail("<key>" + *key + "</key> without a value");
        return Any(std::move(result));
    }

    std::optional<Any> array(const pugi::xml_node& node, std::size_t depth) {
        if (!onlyElements(node)) return std::nullopt;
        Any::Array result;
        for (auto child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            auto member = value(child, depth + 1);
            if (!member) return std::nullopt;
            result.push_back(std::move(*member));
        }
        return Any(std::move(result));
    }

    // Reads sign, base and digits separately and parses the magnitude as unsigned, so one path
    // covers the range from INT64_MIN to UINT64_MAX.
    std::optional<Any> integer(const pugi::xml_node& node) {
        auto raw = plainText(node);
        if (!raw) return std::nullopt;
        std::string_view text = trim(*raw);
        bool negative = false;
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        // Needs at least one character after the prefix: 0x10 is 16, while a bare 0x stays decimal
        // and fails at the x.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // from_chars stops at the first character it cannot use, so the end test is what refuses
        // 12abc. A lone sign leaves an empty text and is refused too.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            return fail("malformed integer \"" + *raw + "\"");
        // Signed is preferred whenever the number fits; only values above INT64_MAX, such as
        // 18446744073709551615, become the unsigned kind.
        if (!negative) {
            if (magnitude <= static_cast<std::uint64_t>(INT64_MAX)) return Any(static_cast<std::int64_t>(magnitude));
            return Any(magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return fail("integer out of range \"" + *raw + "\"");
        // INT64_MIN has no positive counterpart in 64 bits, so it cannot be made by negating a
        // signed magnitude as the next line does.
        if (magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1) return Any(INT64_MIN);
        return Any(-static_cast<std::int64_t>(magnitude));
    }

    std::optional<Any> real(const pugi::xml_node& node) {
        auto raw = plainText(node);
        if (!raw) return std::nullopt;
        std::string_view text = trim(*raw);
        std::string lower;
        // Folds ASCII letters only, independent of the locale, for the comparisons with the
        // special names below.
        for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (lower == "nan" || lower == "+nan" || lower == "-nan") return Any(std::nan(""));
        if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") return Any(HUGE_VAL);
        if (lower == "-inf" || lower == "-infinity") return Any(-HUGE_VAL);
        // from_chars does not accept a leading plus sign.
        if (!text.empty() && text[0] == '+') text.remove_prefix(1);
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || end != text.data() + text.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range))
            return fail("malformed real \"" + *raw + "\"");
        return Any(value);
    }

    std::string* error_;
};

}  // namespace

// Accepts a value inside a plist element or a bare value element as the root. The document owns
// the nodes, so it has to live until the reader has built the result.
std::optional<Any> readXMLPropertyList(std::string_view text, std::string* error) {
    pugi::xml_document document;
    // parse_ws_pcdata_single keeps blanks that are an element's only content, so a string element
    // holding one space does not turn into an empty text. Naming the encoding stops pugixml from
    // guessing it.
    auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                                       pugi::encoding_utf8);
    XMLReader reader(error);
    if (!parsed) return reader.fail(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    pugi::xml_node root = document.document_element();
    if (!root) return reader.fail("no root element");
    if (std::string_view(root.name()) == "plist") {
        // An empty node handle tests as false, so it also records whether a value element was
        // already found.
        pugi::xml_node only;
        for (auto child : root.children()) {
            if (child.type() == pugi::node_pcdata && !trim(child.value()).empty())
                return reader.fail("text inside <plist>");
            if (child.type() != pugi::node_element) continue;
            if (only) return reader.fail("more than one value inside <plist>");
            only = child;
        }
        if (!only) return reader.fail("empty <plist>");
        root = only;
    }
    return reader.value(root, 0);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Quotation marks can stay as they are, because the result is used as element content and not in
// attributes.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

class XMLWriter {
public:
    XMLWriter(std::string& out, std::string* error) : out_(out), error_(error) {}

    // Writes complete lines, each ending in a newline, and returns false once a member fails,
    // leaving what was written so far in the output.
    bool write(const Any& value, std::size_t indent) {
        switch (value.kind()) {
            case Any::Kind::string:
                line(indent, "<string>", *value.asString(), "</string>");
                return true;
            case Any::Kind::boolean:
                tabs(indent);
                out_ += *value.asBool() ? "<true/>\n" : "<false/>\n";
                return true;
            case Any::Kind::integer:
                line(indent, "<integer>", std::to_string(*value.asInteger()), "</integer>");
                return true;
            case Any::Kind::unsignedInteger:
                line(indent, "<integer>", std::to_string(*value.asUnsigned()), "</integer>");
                return true;
            case Any::Kind::real:
                line(indent, "<real>", realText(*value.asReal()), "</real>");
                return true;
            // The only scalar that can fail here, as formatPropertyListDate() has no text for
            // dates beyond its range.
            case Any::Kind::date: {
                auto text = formatPropertyListDate(*value.asDate());
                if (!text) return fail("a date out of range");
                line(indent, "<date>", *text, "</date>");
                return true;
            }
            case Any::Kind::data: writeData(*value.asData(), indent); return true;
            case Any::Kind::array: {
                const auto& array = *value.asArray();
                if (array.empty()) {
                    tabs(indent);
                    out_ += "<array/>\n";
                    return true;
                }
                tabs(indent);
                out_ += "<array>\n";
                for (const auto& member : array)
                    if (!write(member, indent + 1)) return false;
                tabs(indent);
                out_ += "</array>\n";
                return true;
            }
            case Any::Kind::dictionary: {
                const auto& dictionary = *value.asDictionary();
                if (dictionary.empty()) {
                    tabs(indent);
                    out_ += "<dict/>\n";
                    return true;
                }
                tabs(indent);
                out_ += "<dict>\n";
                // Keys appear in the dictionary's own iteration order; nothing here sorts them.
                for (const auto& [key, member] : dictionary) {
                    // Key and value stand at the same indentation, one level inside the
                    // dictionary.
                    line(indent + 1, "<key>", key, "</key>");
                    if (!write(member, indent + 1)) return false;
                }
                tabs(indent);
                out_ += "</dict>\n";
                return true;
            }
            default: return fail("a value of a kind that property lists cannot hold");
        }
    }

private:
    // Names the special values in forms that XMLReader::real() reads back.
    static std::string realText(double value) {
        if (std::isnan(value)) return "nan";
        if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
        char buffer[40];
        // Seventeen significant digits are enough to read the same double back; the price is that
        // 0.1 appears as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return buffer;
    }

    void tabs(std::size_t indent) { out_.append(indent, '\t'); }

    // Only the text is escaped; the tags are written as given.
    void line(std::size_t indent, const char* open, std::string_view text, const char* close) {
        tabs(indent);
        out_ += open;
        appendEscaped(out_, text);
        out_ += close;
        out_ += '\n';
    }

    // Base64 lines are 76 characters at the top level and 8 fewer for each
    // level of indentation (at most 8 levels count), as the platform writes.
    void writeData(const NSData& data, std::size_t indent) {
        tabs(indent);
        out_ += "<data>\n";
        std::string encoded = base64Encode(data);
        // Indent 0 gives 76, indent 2 gives 60, and from indent 8 on it stays at 12. The cap keeps
        // the subtraction from wrapping below zero, and as each width is a multiple of four, no
        // line splits a base64 group.
        std::size_t width = 76 - 8 * std::min<std::size_t>(indent, 8);
        for (std::size_t i = 0; i < encoded.size(); i += width) {
            tabs(indent);
            out_ += encoded.substr(i, width);
            out_ += '\n';
        }
        tabs(indent);
        out_ += "</data>\n";
    }

    // Unlike the reader's version, this replaces whatever the error string held.
    bool fail(const std::string& text) {
        if (error_) *error_ = "Property list invalid for XML format: " + text + ".";
        return false;
    }

    std::string& out_;
    std::string* error_;
};

}  // namespace

bool writeXMLPropertyList(const Any& plist, std::string& out, std::string* error) {
    // Checked before out is assigned, so a refused value leaves the caller's string untouched.
    if (auto problem = xmlPropertyListProblem(plist)) {
        if (error) *error = "Property list invalid for XML format: " + *problem + ".";
        return false;
    }
    // Replaces earlier contents of out; the writer then appends to this heading.
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n";
    XMLWriter writer(out, error);
    if (!writer.write(plist, 0)) return false;
    out += "</plist>\n";
    return true;
}

// Searches depth first and returns the first problem found. The depth test matches the readers',
// so nesting accepted here is also accepted when the text is read back.
std::optional<std::string> propertyListProblem(const Any& value, std::size_t depth) {
    if (depth > kPropertyListMaxDepth) return "nesting deeper than " + std::to_string(kPropertyListMaxDepth) + " levels";
    switch (value.kind()) {
        case Any::Kind::null: return std::string("property lists cannot hold null");
        case Any::Kind::object: return std::string("property lists cannot hold objects");
        case Any::Kind::string:
            if (!isValidUTF8(*value.asString())) return std::string("a text that is not UTF-8");
            return std::nullopt;
        case Any::Kind::date:
            // Asks the formatter itself, so the accepted range cannot drift from what can be
            // written.
            if (!formatPropertyListDate(*value.asDate())) return std::string("a date out of range");
            return std::nullopt;
        case Any::Kind::array:
            for (const auto& member : *value.asArray())
                if (auto problem = propertyListProblem(member, depth + 1)) return problem;
            return std::nullopt;
        case Any::Kind::dictionary:
            for (const auto& [key, member] : *value.asDictionary()) {
                if (!isValidUTF8(key)) return std::string("a key that is not UTF-8");
                if (auto problem = propertyListProblem(member, depth + 1)) return problem;
            }
            return std::nullopt;
        // Kinds without a case of their own, such as numbers, booleans and data, are accepted
        // whatever their value.
        default: return std::nullopt;
    }
}

namespace {

// Looks at texts and keys at every level, but not at data, whose bytes are written as base64. It
// has no depth limit of its own.
bool holdsNul(const Any& value) {
    if (const auto* text = value.asString()) return text->find('\0') != std::string::npos;
    if (const auto* array = value.asArray()) {
        for (const auto& member : *array)
            if (holdsNul(member)) return true;
    }
    if (const auto* dictionary = value.asDictionary()) {
        for (const auto& [key, member] : *dictionary)
            if (key.find('\0') != std::string::npos || holdsNul(member)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> xmlPropertyListProblem(const Any& value) {
    // Goes first because it refuses excessive nesting, which keeps the recursion of holdsNul()
    // bounded.
    if (auto problem = propertyListProblem(value)) return problem;
    if (holdsNul(value)) return std::string("a text with a NUL character");
    return std::nullopt;
}

}  // namespace foundation_detail
