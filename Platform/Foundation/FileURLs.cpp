#include "Foundation/FileURLs.h"

namespace foundation_detail {

namespace {

// '/' is kept so that separators stay separators. '%', '?' and '#' must not be added, since the
// way back would read them as an escape or as the end of the path.
bool keptAsIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'':
        case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':': case '@':
            return true;
        default:
            return false;
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string fileURLFromPath(std::string_view path, bool isDirectory) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Taking the byte as unsigned keeps both hex indexes within 0 to 15. A space, 0x20, becomes
    // "%20".
    for (unsigned char c : path) {
        if (keptAsIs(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    if (isDirectory && (url.empty() || url.back() != '/')) url += '/';
    return url;
}

// The characters before the first colon decide: "a/b:c" is a path because '/' cannot occur in a
// scheme, while "notes:1" counts as having one.
bool hasURLScheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    char first = text[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> pathFromFileURL(std::string_view url) {
    // Text without a scheme is returned unchanged, so a '%' in it is not decoded.
    if (!hasURLScheme(url)) return std::string(url);
    std::string_view prefix = "file://";
    if (url.size() < prefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((url[i] | 0x20) != (prefix[i] | 0x20) && url[i] != prefix[i]) return std::nullopt;
    url.remove_prefix(prefix.size());
    // "file://localhost/path" names this machine as well.
    if (url.starts_with("localhost/")) url.remove_prefix(9);
    if (url.empty() || url[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // An unescaped '?' or '#' starts the query or fragment and ends the path; "%3F" is decoded
        // to a '?' in the name.
        if (url[i] == '?' || url[i] == '#') break;
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must be there: "/a%2" is refused, while "%41" gives 4 * 16 + 1 = 65, an 'A'.
        if (i + 2 >= url.size()) return std::nullopt;
        int hi = hexDigit(url[i + 1]), lo = hexDigit(url[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace foundation_detail
