/*
 * Converts JSON text to Any trees and back. Reading decodes the bytes to text, and the library's
 * parser sends its events to ValueBuilder, which keeps the open containers on a stack and hands
 * each finished one to its parent until a single root is left. Writing walks the tree recursively
 * in Writer, which appends to one string and stops at the first value JSON cannot hold. Both
 * directions use the same nesting constant, and failures return none with a description for
 * callers that passed an error pointer.
 */
#include "Foundation/NSJSONSerialization.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/TextDecoding.h"

namespace {

// Deeper nesting than this is refused when reading, so that a hostile text
// cannot exhaust the stack of the recursive code that walks values later.
constexpr std::size_t kMaxDepth = 512;

// A null pointer means the caller wants no description. The string is set on failure only, so
// after a success it still holds whatever the caller had in it.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Builds the value directly from the parser's events.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(const std::string& text) : text_(text) {}

    bool null() override { return add(Any()); }
    bool boolean(bool value) override { return add(Any(value)); }
    bool number_integer(number_integer_t value) override { return add(Any(static_cast<std::int64_t>(value))); }
    // For example, 9223372036854775807 is stored signed, while 9223372036854775808, one more,
    // stays unsigned.
    bool number_unsigned(number_unsigned_t value) override {
        // The parser reports every non-negative integer as unsigned; only
        // those beyond the signed range stay unsigned.
        if (value <= static_cast<std::uint64_t>(INT64_MAX)) return add(Any(static_cast<std::int64_t>(value)));
        return add(Any(static_cast<std::uint64_t>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        if (!std::isfinite(value)) {
            error_ = "The data is not valid JSON: a number is out of range.";
            return false;
        }
        return add(Any(static_cast<double>(value)));
    }
    bool string(string_t& value) override { return add(Any(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Any(Any::Dictionary{})); }
    // The key waits in the innermost dictionary's frame until its value is added, which for a
    // nested container happens only when that container closes.
    bool key(string_t& value) override {
        stack_.back().key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Any(Any::Array{})); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        if (error_.empty()) {
            std::string what = ex.what();
            // Drop the library's "[json.exception.parse_error.101] " prefix.
            if (auto cut = what.find("] "); cut != std::string::npos) what = what.substr(cut + 2);
            error_ = "The data is not valid JSON around " + location(position) + ": " + what;
        }
        return false;
    }

    std::optional<Any>& result() { return root_; }
    const std::string& errorText() const { return error_; }

private:
    // One container still being filled. The key matters for dictionaries only, and keeping it per
    // frame means an inner dictionary cannot overwrite the key its parent has yet to use.
    struct Frame {
        Any container;
        std::string key;
    };

    // Puts a finished value where it belongs: the root when nothing is open, otherwise the
    // innermost container. For {"a":[1]}, 1 goes into the array, the closing bracket puts the
    // array under "a", and the closing brace makes the dictionary the root.
    bool add(Any value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (auto* array = top.container.asArray())
            array->push_back(std::move(value));
        else
            (*top.container.asDictionary())[top.key] = std::move(value);  // a repeated key: the last wins
        return true;
    }
    bool open(Any container) {
        // The check comes before the push, so 512 containers may be open at once and the 513th is
        // refused.
        if (stack_.size() >= kMaxDepth) {
            error_ = "JSON nesting deeper than " + std::to_string(kMaxDepth) + " levels.";
            return false;
        }
        stack_.push_back({std::move(container), {}});
        return true;
    }
    bool close() {
        // The container is moved out before its frame is destroyed, and the frame is popped before
        // add runs, so that add finds the parent on top, or an empty stack for the root.
        Any done = std::move(stack_.back().container);
        stack_.pop_back();
        return add(std::move(done));
    }
    std::string location(std::size_t position) const {
        std::size_t line = 1, column = 0;
        for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

    const std::string& text_;
    std::vector<Frame> stack_;
    std::optional<Any> root_;
    std::string error_;
};

// Applies the same value rules as Writer without producing text. The depth is 0 for the top
// container and grows by one per level; kinds such as data and dates reach the default and are
// refused.
bool validMember(const Any& value, std::size_t depth) {
    if (depth > kMaxDepth) return false;
    switch (value.kind()) {
        case Any::Kind::null:
        case Any::Kind::boolean:
        case Any::Kind::integer:
        case Any::Kind::unsignedInteger:
            return true;
        case Any::Kind::real:
            return std::isfinite(*value.asReal());
        case Any::Kind::string:
            return foundation_detail::isValidUTF8(*value.asString());
        case Any::Kind::array:
            for (const auto& member : *value.asArray())
                if (!validMember(member, depth + 1)) return false;
            return true;
        case Any::Kind::dictionary:
            for (const auto& [key, member] : *value.asDictionary())
                if (!foundation_detail::isValidUTF8(key) || !validMember(member, depth + 1)) return false;
            return true;
        default:
            return false;
    }
}

const char* kindName(Any::Kind kind) {
    switch (kind) {
        case Any::Kind::data: return "NSData";
        case Any::Kind::date: return "NSDate";
        case Any::Kind::object: return "object";
        default: return "value";
    }
}

// Appends the JSON text of a value to out_. After a false return out_ may hold partial text, which
// the caller must discard, and error_ says why.
class Writer {
public:
    Writer(NSJSONWritingOptions options) : options_(options) {}

    bool write(const Any& value, std::size_t depth) {
        if (depth > kMaxDepth) return fail("JSON nesting deeper than " + std::to_string(kMaxDepth) + " levels.");
        switch (value.kind()) {
            case Any::Kind::null: out_ += "null"; return true;
            case Any::Kind::boolean: out_ += *value.asBool() ? "true" : "false"; return true;
            case Any::Kind::integer: out_ += std::to_string(*value.asInteger()); return true;
            case Any::Kind::unsignedInteger: out_ += std::to_string(*value.asUnsigned()); return true;
            case Any::Kind::real: return writeReal(*value.asReal());
            case Any::Kind::string: return writeString(*value.asString());
            case Any::Kind::array: return writeArray(*value.asArray(), depth);
            case Any::Kind::dictionary: return writeDictionary(*value.asDictionary(), depth);
            default: return fail(std::string("Invalid type in JSON write (") + kindName(value.kind()) + ").");
        }
    }
    std::string& text() { return out_; }
    const std::string& error() const { return error_; }

private:
    bool pretty() const { return options_ & NSJSONWritingPrettyPrinted; }
    // Always returns false, so a writing method can record its message and unwind in one
    // statement. The first message is kept.
    bool fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    void indent(std::size_t depth) { out_.append(depth * 2, ' '); }

    bool writeReal(double value) {
        if (std::isnan(value)) return fail("Invalid number value (NaN) in JSON write.");
        if (std::isinf(value)) return fail("Invalid number value (infinite) in JSON write.");
        char buffer[64];
        // Gives the shortest digits that read back as the same double, at most 24 characters, with
        // a decimal point whatever the locale. 3.0 comes out as 3 and gets the suffix below; 1e300
        // comes out as 1e+300 and is left alone.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, end);
        // The shortest form of an integral real has no fraction; add one so
        // the value reads back as a real, not an integer.
        if (text.find_first_of(".eE") == std::string::npos) text += ".0";
        out_ += text;
        return true;
    }

    bool writeString(const std::string& text) {
        if (!foundation_detail::isValidUTF8(text)) return fail("Invalid string (not UTF-8) in JSON write.");
        out_ += '"';
        // The bytes must be unsigned: where char is signed, a UTF-8 byte of 0x80 or more would be
        // negative, pass the c < 0x20 test and be escaped as a control character.
        for (unsigned char c : text) {
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '/':
                    if (options_ & NSJSONWritingWithoutEscapingSlashes)
                        out_ += '/';
                    else
                        out_ += "\\/";
                    break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (c < 0x20) {
                        static const char hex[] = "0123456789abcdef";
                        out_ += "\\u00";
                        out_ += hex[c >> 4];
                        out_ += hex[c & 15];
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
        }
        out_ += '"';
        return true;
    }

    // Pretty printing follows the platform's layout, empty containers
    // included ("[\n\n]").
    bool writeArray(const Any::Array& array, std::size_t depth) {
        out_ += '[';
        if (pretty()) out_ += '\n';
        bool first = true;
        for (const auto& member : array) {
            // The separator goes before each member but the first, so no trailing comma can
            // appear. When pretty printing, members of a top-level array get two spaces and its
            // closing bracket none.
            if (!first) out_ += pretty() ? ",\n" : ",";
            first = false;
            if (pretty()) indent(depth + 1);
            if (!write(member, depth + 1)) return false;
        }
        if (pretty()) {
            out_ += '\n';
            indent(depth);
        }
        out_ += ']';
        return true;
    }

    bool writeDictionary(const Any::Dictionary& dictionary, std::size_t depth) {
        out_ += '{';
        if (pretty()) out_ += '\n';
        bool first = true;
        for (const auto& [key, member] : dictionary) {
            if (!first) out_ += pretty() ? ",\n" : ",";
            first = false;
            if (pretty()) indent(depth + 1);
            // Keys pass through writeString as well, so they get the same escapes, and a key that
            // is not UTF-8 fails the whole write.
            if (!writeString(key)) return false;
            out_ += pretty() ? " : " : ":";
            if (!write(member, depth + 1)) return false;
        }
        if (pretty()) {
            out_ += '\n';
            indent(depth);
        }
        out_ += '}';
        return true;
    }

    NSJSONWritingOptions options_;
    std::string out_;
    std::string error_;
};

}  // namespace

bool NSJSONSerialization::isValidJSONObject(const Any& value) {
    auto kind = value.kind();
    if (kind != Any::Kind::array && kind != Any::Kind::dictionary) return false;
    return validMember(value, 0);
}

std::optional<Any> NSJSONSerialization::JSONObjectWithData(const NSData& data, NSJSONReadingOptions options,
                                                           std::string* error) {
    auto text = foundation_detail::decodeUnicodeText(data.bytes(), data.length(), true);
    if (!text) {
        setError(error, "The data is not valid JSON: its text encoding could not be read.");
        return std::nullopt;
    }
    return JSONObjectWithString(*text, options, error);
}

std::optional<Any> NSJSONSerialization::JSONObjectWithString(std::string_view input, NSJSONReadingOptions options,
                                                             std::string* error) {
    // The builder keeps a reference to this string for locating errors, so the copy is declared
    // first and outlives it.
    std::string text(input);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        setError(error, "The data is not valid JSON: unexpected end of file.");
        return std::nullopt;
    }
    ValueBuilder builder(text);
    // The last two flags make the parser reject anything but whitespace after the value and treat
    // comments as errors.
    bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true, false);
    if (!ok || !builder.result()) {
        setError(error, builder.errorText().empty() ? "The data is not valid JSON." : builder.errorText());
        return std::nullopt;
    }
    auto kind = builder.result()->kind();
    // The top-level rule is checked after parsing, so a bare 42 is refused here with its own
    // message, while a malformed scalar has already failed as invalid JSON.
    if (!(options & NSJSONReadingFragmentsAllowed) && kind != Any::Kind::array && kind != Any::Kind::dictionary) {
        setError(error, "JSON text did not start with array or object and option to allow fragments not set.");
        return std::nullopt;
    }
    // result() returns a reference, so without the move the whole tree would be copied.
    return std::move(builder.result());
}

std::optional<std::string> NSJSONSerialization::stringWithJSONObject(const Any& value, NSJSONWritingOptions options,
                                                                     std::string* error) {
    auto kind = value.kind();
    if (!(options & NSJSONWritingFragmentsAllowed) && kind != Any::Kind::array && kind != Any::Kind::dictionary) {
        setError(error, "Invalid top-level type in JSON write.");
        return std::nullopt;
    }
    Writer writer(options);
    if (!writer.write(value, 0)) {
        setError(error, writer.error());
        return std::nullopt;
    }
    return std::move(writer.text());
}

std::optional<NSData> NSJSONSerialization::dataWithJSONObject(const Any& value, NSJSONWritingOptions options,
                                                              std::string* error) {
    auto text = stringWithJSONObject(value, options, error);
    if (!text) return std::nullopt;
    return NSData::fromString(*text);
}
