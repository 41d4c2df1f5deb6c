// The old-style text form of property lists, read only: quoted and bare
// texts, ( arrays ), { dictionaries; }, <hex data>, comments, and the
// strings-file form whose top level is a bare list of "key" = "value"; pairs.

#include "Foundation/PropertyListFormats.h"
#include "Foundation/TextDecoding.h"

namespace foundation_detail {

namespace {

// Parses the text by recursive descent over one shared cursor: the first character of a value
// decides how it is read, and containers call back into the value reader one level deeper. White
// space and comments are skipped between tokens, so a container skips before it looks for its next
// mark. A failure travels up as an empty optional, and the first message recorded, with its line
// number, is the one kept. A strings file is first tried as a plain value and reread as bare pairs
// when its first text turns out to be a key.
bool isBareCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '/' || c == ':' || c == '.' || c == '-';
}

// Gives -1 for anything but a hexadecimal digit; quoted() takes that as the end of an escape,
// data() as an error.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One reader serves one text: pos_ moves only forward, apart from the single rewind in read().
class OpenStepReader {
public:
    OpenStepReader(std::string_view text, std::string* error) : text_(text), error_(error) {}

    std::optional<Any> read(bool stringsFile) {
        if (!skip()) return std::nullopt;
        if (atEnd()) {
            // A strings file holding nothing but blanks and comments is an empty table, while in
            // the plain form a value is required.
            if (stringsFile) return Any(Any::Dictionary{});
            return fail("empty text");
        }
        std::size_t start = pos_;
        auto value = object(0);
        if (!value) return std::nullopt;
        if (!skip()) return std::nullopt;
        // For "a" = "b"; object() returns the text a, and the cursor then stands on '='. That
        // reveals the strings-file form, so the cursor goes back and dictionary() reads a again as
        // a key. A strings file wrapped in braces yields a dictionary here and is returned as it
        // is.
        if (stringsFile && value->asString() && !atEnd() && (peek() == '=' || peek() == ';')) {
            pos_ = start;
            return dictionary(0, false);
        }
        if (!atEnd()) return fail("unexpected text after the value");
        return value;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    // Writes only into an empty error string, so the innermost failure, reported first, is not
    // overwritten by a later one. The nullopt_t result converts to whichever optional type the
    // caller returns.
    std::nullopt_t fail(const std::string& what) {
        if (error_ && error_->empty()) {
            std::size_t line = 1;
            for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i)
                if (text_[i] == '\n') ++line;
            *error_ = "Old-style property list: " + what + " on line " + std::to_string(line) + ".";
        }
        return std::nullopt;
    }

    // Skips white space and comments; false for a comment left open.
    bool skip() {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (!atEnd() && peek() != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
                // The search starts past both opening characters, so their star cannot also close
                // the comment. On failure pos_ still stands at the opening, and the message names
                // that line.
                auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    return false;
                }
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Expects the cursor on the first character of a value, blanks already skipped. The opening
    // bracket is consumed here; depth is handed on unchanged and grows by one where a container
    // reads its members, which bounds the recursion.
    std::optional<Any> object(std::size_t depth) {
        if (depth > kPropertyListMaxDepth) return fail("nesting too deep");
        if (atEnd()) return fail("unexpected end of text");
        char c = peek();
        if (c == '{') {
            ++pos_;
            return dictionary(depth, true);
        }
        if (c == '(') {
            ++pos_;
            return array(depth);
        }
        if (c == '<') {
            ++pos_;
            return data();
        }
        auto text = string();
        if (!text) return std::nullopt;
        return Any(std::move(*text));
    }

    // Dictionary keys come through here too, so a key may be quoted or bare but cannot be a
    // container.
    std::optional<std::string> string() {
        if (atEnd()) return fail("unexpected end of text");
        char c = peek();
        if (c == '"' || c == '\'') {
            ++pos_;
            return quoted(c);
        }
        // Since '/' is a bare character, a//b is one text and not a followed by a comment. A bare
        // text cannot be empty; an empty text needs quotes.
        std::size_t start = pos_;
        while (!atEnd() && isBareCharacter(peek())) ++pos_;
        if (pos_ == start) return fail(std::string("unexpected character '") + c + "'");
        return std::string(text_.substr(start, pos_ - start));
    }

    // Starts after the opening quote and consumes the closing one. Only the same kind of quote
    // ends the text, so the other kind may stand inside unescaped.
    std::optional<std::string> quoted(char quote) {
        std::string out;
        std::uint32_t pendingHigh = 0;  // a high surrogate waiting for its partner
        // Has to run before anything else is appended, so that a high surrogate without its low
        // half becomes U+FFFD in its own place. Zero can mean "none waiting" because no surrogate
        // is zero.
        auto flushPending = [&] {
            if (pendingHigh) appendUTF8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (true) {
            if (atEnd()) return fail("unterminated quoted text");
            char c = text_[pos_++];
            if (c == quote) break;
            if (c != '\\') {
                flushPending();
                out += c;
                continue;
            }
            if (atEnd()) return fail("unterminated quoted text");
            char e = text_[pos_++];
            std::uint32_t unit = 0;
            bool isUnit = false;
            switch (e) {
                case 'a': unit = '\a'; break;
                case 'b': unit = '\b'; break;
                case 'f': unit = '\f'; break;
                case 'n': unit = '\n'; break;
                case 'r': unit = '\r'; break;
                case 't': unit = '\t'; break;
                case 'v': unit = '\v'; break;
                case 'U':
                case 'u': {
                    // One to four digits are taken: \U41 gives A, and \U00412 gives A followed by
                    // a plain 2.
                    int digits = 0;
                    while (digits < 4 && !atEnd() && hexValue(peek()) >= 0) {
                        unit = unit * 16 + static_cast<std::uint32_t>(hexValue(peek()));
                        ++pos_;
                        ++digits;
                    }
                    if (digits == 0) return fail("\\U without hexadecimal digits");
                    isUnit = true;
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // At most three octal digits are read: \101 goes 1, 8, 65 and gives the
                        // letter A.
                        unit = static_cast<std::uint32_t>(e - '0');
                        for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
                            unit = unit * 8 + static_cast<std::uint32_t>(text_[pos_++] - '0');
                    } else {
                        // Any other escaped character stands for itself
                        // (quotes and the backslash among them).
                        flushPending();
                        out += e;
                        continue;
                    }
            }
            if (isUnit && unit >= 0xD800 && unit <= 0xDBFF) {
                flushPending();
                pendingHigh = unit;
                continue;
            }
            if (isUnit && unit >= 0xDC00 && unit <= 0xDFFF && pendingHigh) {
                // Joins the two halves: for \UD83D\UDE00 this is 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                pendingHigh = 0;
                continue;
            }
            flushPending();
            appendUTF8(out, unit);
        }
        flushPending();
        // Raw bytes were copied one by one without regard to their sequences, so validity can be
        // judged only on the finished text.
        if (!isValidUTF8(out)) return fail("quoted text is not UTF-8");
        return out;
    }

    // With braced the opening brace is already consumed and a closing one is required; without it
    // the list runs to the end of the text.
    std::optional<Any> dictionary(std::size_t depth, bool braced) {
        Any::Dictionary result;
        while (true) {
            if (!skip()) return std::nullopt;
            if (atEnd()) {
                if (braced) return fail("unterminated dictionary");
                break;
            }
            if (braced && peek() == '}') {
                ++pos_;
                break;
            }
            auto key = string();
            if (!key) return std::nullopt;
            if (!skip()) return std::nullopt;
            if (atEnd()) return fail("expected '=' or ';' after a key");
            if (peek() == ';') {
                // A key alone stands for itself as its value.
                ++pos_;
                result[*key] = Any(*key);
                continue;
            }
            if (peek() != '=') return fail("expected '=' after a key");
            ++pos_;
            if (!skip()) return std::nullopt;
            auto value = object(depth + 1);
            if (!value) return std::nullopt;
            if (!skip()) return std::nullopt;
            // The semicolon is required after the last pair as well.
            if (atEnd() || peek() != ';') return fail("expected ';' after a value");
            ++pos_;
            // A repeated key replaces the value read earlier.
            result[*key] = std::move(*value);
        }
        return Any(std::move(result));
    }

    std::optional<Any> array(std::size_t depth) {
        Any::Array result;
        while (true) {
            if (!skip()) return std::nullopt;
            if (atEnd()) return fail("unterminated array");
            if (peek() == ')') {
                ++pos_;
                break;
            }
            auto value = object(depth + 1);
            if (!value) return std::nullopt;
            result.push_back(std::move(*value));
            if (!skip()) return std::nullopt;
            if (atEnd()) return fail("unterminated array");
            // A comma before the closing bracket is accepted: (a,) has one member. Two commas in a
            // row fail, because no value can start with a comma.
            if (peek() == ',') {
                ++pos_;
            } else if (peek() != ')') {
                return fail("expected ',' or ')' in an array");
            }
        }
        return Any(std::move(result));
    }

    // Pairs digits across blanks, so <0a 1 b> gives the bytes 0x0A and 0x1B. Comments are not
    // recognised here; a slash is malformed data.
    std::optional<Any> data() {
        std::vector<std::uint8_t> bytes;
        // The first digit of an unfinished byte, or -1 between bytes; a digit still held at the
        // end means an odd count.
        int high = -1;
        while (true) {
            if (atEnd()) return fail("unterminated data");
            char c = text_[pos_++];
            if (c == '>') break;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            int v = hexValue(c);
            if (v < 0) return fail("malformed data");
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
                high = -1;
            }
        }
        if (high >= 0) return fail("odd number of hexadecimal digits in data");
        return Any(NSData(std::move(bytes)));
    }

    // A view only: the caller's text must outlive the reader.
    std::string_view text_;
    std::string* error_;
    std::size_t pos_ = 0;
};

}  // namespace

// The error pointer may be null; when given, it must point to an empty string to receive a
// message.
std::optional<Any> readOpenStepPropertyList(std::string_view text, bool stringsFile, std::string* error) {
    return OpenStepReader(text, error).read(stringsFile);
}

}  // namespace foundation_detail
