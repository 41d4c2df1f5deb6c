/*
 * Splits URL texts into components, joins them again, resolves references and handles dot segments
 * and percent escapes. uriparser decides whether a text is well formed and does the resolving; the
 * split itself is done by hand on the original text, so that escapes and empty components survive.
 * parseURL runs the validity check first because split relies on it. A component that is absent is
 * an empty optional, while one that is present but empty holds an empty string, and
 * URLParts::string() needs that difference to write the delimiters back.
 */
#include "Foundation/URLParts.h"

#include <memory>
#include <uriparser/Uri.h>

#include "Foundation/NSCharacterSet.h"
#include <vector>

namespace {

// A parsed URI keeps pointers into its text, so it holds the text itself.
struct ParsedUri {
    // Must outlive every use of uri, whose ranges point into this buffer. That is also why copying
    // is deleted: a copied uri would still point into the first object's text and be freed twice.
    std::string text;
    UriUriA uri{};
    bool valid = false;
    explicit ParsedUri(std::string source) : text(std::move(source)) {
        const char* errorPosition = nullptr;
        valid = uriParseSingleUriA(&uri, text.c_str(), &errorPosition) == URI_SUCCESS;
    }
    ~ParsedUri() { uriFreeUriMembersA(&uri); }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
};

bool isSchemeCharacter(char c, bool first) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The split of RFC 3986 appendix B; the text is already known to be valid.
URLParts split(std::string_view text) {
    URLParts parts;
    // The fragment is cut off before the query, since a '?' after '#' belongs to the fragment.
    // With both gone, only '/' can end the authority below.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (auto question = text.find('?'); question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    // The colon has to come before any slash, so "a/b:c" is a path and has no scheme.
    if (auto colon = text.find_first_of(":/"); colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        bool isScheme = true;
        for (std::size_t i = 0; i < colon; ++i) isScheme = isScheme && isSchemeCharacter(text[i], i == 0);
        if (isScheme) {
            parts.scheme = std::string(text.substr(0, colon));
            text = text.substr(colon + 1);
        }
    }
    if (text.substr(0, 2) == "//") {
        parts.hasAuthority = true;
        text = text.substr(2);
        auto end = text.find('/');
        std::string_view authority = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
            // Only the first colon separates the password, which may hold further colons itself.
            auto colon = userInfo.find(':');
            parts.user = std::string(userInfo.substr(0, colon));
            if (colon != std::string_view::npos) parts.password = std::string(userInfo.substr(colon + 1));
        }
        std::size_t hostEnd = authority.size();
        // The colons inside an IP literal are not port separators, so the search starts from the
        // closing bracket: "[::1]:8080" gives host "[::1]" and port "8080".
        if (!authority.empty() && authority.front() == '[') {
            auto close = authority.find(']');
            if (close != std::string_view::npos) hostEnd = close + 1;
        } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            hostEnd = colon;
        }
        parts.host = std::string(authority.substr(0, hostEnd));
        // A colon with nothing after it leaves an empty port rather than none, so "host:" is
        // written back with its colon.
        if (hostEnd < authority.size() && authority[hostEnd] == ':') parts.port = std::string(authority.substr(hostEnd + 1));
    }
    parts.path = std::string(text);
    return parts;
}

std::optional<std::string> toString(const UriUriA& uri) {
    int length = 0;
    if (uriToStringCharsRequiredA(&uri, &length) != URI_SUCCESS) return std::nullopt;
    // The required length does not count the terminating NUL, hence the extra character here and
    // in the call below.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    if (uriToStringA(buffer.data(), &uri, length + 1, nullptr) != URI_SUCCESS) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

std::string URLParts::string() const {
    std::string text;
    if (scheme) text += *scheme + ":";
    if (hasAuthority) {
        text += "//";
        if (user) {
            text += *user;
            if (password) text += ":" + *password;
            text += "@";
        }
        if (host) text += *host;
        if (port) text += ":" + *port;
    }
    text += path;
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;
    return text;
}

std::optional<URLParts> parseURL(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string owned(text);
    // The parser reads a C string and would judge only the part before a NUL.
    if (owned.find('\0') != std::string::npos) return std::nullopt;
    ParsedUri parsed(owned);
    if (!parsed.valid) return std::nullopt;
    URLParts parts = split(owned);
    if (parts.port && parts.port->size() > 0) {
        // The length test comes first so that stoll cannot overflow; the parser has already
        // limited the port to digits. 2147483647 is the highest port accepted, and leading zeros
        // count towards the ten characters. An empty port skips this block because stoll throws on
        // it.
        if (parts.port->size() > 10 || std::stoll(*parts.port) > 0x7fffffffLL) return std::nullopt;
    }
    return parts;
}

std::optional<std::string> resolveURL(std::string_view reference, std::string_view base) {
    ParsedUri relative{std::string(reference)};
    ParsedUri absolute{std::string(base)};
    // A base without a scheme is itself relative, and nothing can be resolved against it.
    if (!relative.valid || !absolute.valid || !absolute.uri.scheme.first) return std::nullopt;
    UriUriA resolved{};
    // Strict resolving treats a reference with its own scheme as absolute even when that scheme
    // equals the base's.
    if (uriAddBaseUriExA(&resolved, &relative.uri, &absolute.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
        uriFreeUriMembersA(&resolved);
        return std::nullopt;
    }
    // The resolved URI can still point into the texts of both operands, so it is written out while
    // they are alive, and its members are freed on both paths.
    auto text = toString(resolved);
    uriFreeUriMembersA(&resolved);
    return text;
}

std::string removeDotSegments(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> segments;
    std::size_t start = absolute ? 1 : 0;
    bool endsAsFolder = false;
    // The comparison includes the end of the path, so a trailing slash yields one last empty
    // segment and "/a/" keeps its slash. Empty segments in the middle are kept too.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            endsAsFolder = last;
        } else if (segment == "..") {
            // A ".." removes the segment before it unless that is itself a kept "..". With nothing
            // to remove it vanishes at the root, so "/../a" becomes "/a", but stays in a relative
            // path such as "../a".
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
            endsAsFolder = last;
        } else {
            segments.push_back(segment);
            endsAsFolder = false;
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    // A final "." or ".." names a folder: "/a/b/.." becomes "/a/". When nothing is left, "a/.."
    // stays empty, since a slash would turn it into the root.
    if (endsAsFolder && !segments.empty() && out.back() != '/') out += '/';
    return out;
}

std::optional<std::string> percentDecodeBytes(std::string_view text) {
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present: "%41" gives 'A' (4 * 16 + 1 = 65), while "%4" fails the
        // whole text.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string percentEncodeBytes(std::string_view text, const NSCharacterSet& allowed) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Without the unsigned type, bytes from 0x80 up could be negative and give a wrong index
        // into kHex.
        auto byte = static_cast<unsigned char>(c);
        // Bytes outside ASCII are escaped whatever the set holds, so "é" in UTF-8 becomes
        // "%C3%A9". A '%' is escaped as well unless it is allowed, so encoding twice changes the
        // text again.
        if (byte < 0x80 && allowed.characterIsMember(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}
