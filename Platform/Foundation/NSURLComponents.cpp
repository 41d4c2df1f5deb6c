/*
 * Holds a URL as editable, encoded parts and assembles them on request. Setters for texts such as
 * the user, path or query escape their input, and the matching getters decode it again; query
 * items are another view of the same query field. Setters do not judge whether the parts fit
 * together. That happens in string(), which gives none when the result would not read back as a
 * URL, and URL() depends on it.
 */
#include "Foundation/NSURLComponents.h"

#include <cctype>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"

namespace {

// A text with escapes that cannot be decoded is returned as it stands. A present input therefore
// always gives a value, which path() and splitQuery rely on when they dereference the result.
std::optional<std::string> decoded(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto plain = NSString::stringByRemovingPercentEncoding(*text);
    return plain ? *plain : *text;
}

// None stays none and an empty text stays empty, which keeps a URL without a query apart from one
// that ends in "?".
std::optional<std::string> encoded(const std::optional<std::string>& text, const NSCharacterSet& allowed) {
    if (!text) return std::nullopt;
    return percentEncodeBytes(*text, allowed);
}

// The sets below are never destroyed: workers may still build URLs while the
// process exits.

// Path characters of RFC 3986 (";" included, unlike the legacy path set).
const NSCharacterSet& pathComponentsAllowed() {
    static const NSCharacterSet& set = *new NSCharacterSet(
        NSCharacterSet::URLPathAllowedCharacterSet().setByFormingUnionWithCharacterSet(
            NSCharacterSet::characterSetWithCharactersInString(";")));
    return set;
}

// Both separators are escaped in a name, so "a=b" is stored as "a%3Db" and is not split on
// reading.
const NSCharacterSet& queryItemNameAllowed() {
    static const NSCharacterSet& set = *new NSCharacterSet(
        NSCharacterSet::URLQueryAllowedCharacterSet().setBySubtractingCharacterSet(
            NSCharacterSet::characterSetWithCharactersInString("&=")));
    return set;
}

// "=" may stay in a value because splitQuery cuts at the first one only: the name "k" with the
// value "x=y" gives "k=x=y" and reads back the same.
const NSCharacterSet& queryItemValueAllowed() {
    static const NSCharacterSet& set = *new NSCharacterSet(
        NSCharacterSet::URLQueryAllowedCharacterSet().setBySubtractingCharacterSet(
            NSCharacterSet::characterSetWithCharactersInString("&")));
    return set;
}

// "a+b.c" passes and "1a" does not, as the first character must be a letter. The casts are needed
// because the character functions are undefined for negative values.
bool isValidScheme(const std::string& scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Names and values must be escaped already. An item without a value gives "a" and one with an
// empty value gives "a=", so the two stay distinct.
std::string joinQuery(const std::vector<NSURLQueryItem>& items) {
    std::string query;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) query += '&';
        query += items[i].name;
        if (items[i].value) query += "=" + *items[i].value;
    }
    return query;
}

}  // namespace

std::shared_ptr<NSURLComponents> NSURLComponents::componentsWithString(std::string_view text) {
    auto parts = parseURL(text);
    if (!parts) return nullptr;
    auto components = create();
    components->parts_ = std::move(*parts);
    // host() then gives an empty text, not none, for a URL with an authority but no host.
    if (components->parts_.hasAuthority && !components->parts_.host) components->parts_.host = "";
    return components;
}

std::shared_ptr<NSURLComponents> NSURLComponents::componentsWithURL(const NSURLPtr& url, bool) {
    if (!url) return nullptr;
    auto components = create();
    // The parts are copied, so later edits do not reach the URL.
    components->parts_ = url->parts();
    if (components->parts_.hasAuthority && !components->parts_.host) components->parts_.host = "";
    return components;
}

std::string NSURLComponents::description() const {
    auto text = string();
    return "<NSURLComponents " + (text ? *text : std::string("(invalid)")) + ">";
}

std::optional<std::string> NSURLComponents::string() const {
    if (parts_.scheme && !isValidScheme(*parts_.scheme)) return std::nullopt;
    const bool authority = hasAuthority();
    // After an authority the path must be empty or start with "/". Otherwise the host "h" and the
    // path "a" would join into the host "ha".
    if (authority && !parts_.path.empty() && parts_.path.front() != '/') return std::nullopt;
    // Without an authority, a path such as "//x/y" would be read back with "x" as its host.
    if (!authority && parts_.path.rfind("//", 0) == 0) return std::nullopt;
    if (!parts_.scheme && !authority) {
        // A colon in the first segment would read as a scheme.
        auto firstSegment = parts_.path.substr(0, parts_.path.find('/'));
        if (firstSegment.find(':') != std::string::npos) return std::nullopt;
    }
    URLParts parts = parts_;
    // The setters do not update the stored flag, so the copy gets the value worked out from the
    // current state.
    parts.hasAuthority = authority;
    std::string text = parts.string();
    // An empty text is a valid result for components with nothing set, and it is returned without
    // asking the parser.
    if (text.empty()) return text;
    // The parser has the last word on what the checks above do not cover, such as characters
    // placed unescaped by setPercentEncodedQueryItems.
    if (!parseURL(text)) return std::nullopt;
    return text;
}

NSURLPtr NSURLComponents::URL() const {
    auto text = string();
    return text ? NSURL::URLWithString(*text) : nullptr;
}

// Stored unchecked and unescaped; a bad scheme shows only later, when string() gives none.
void NSURLComponents::setScheme(std::optional<std::string> scheme) { parts_.scheme = std::move(scheme); }

std::optional<std::string> NSURLComponents::user() const { return decoded(parts_.user); }
void NSURLComponents::setUser(const std::optional<std::string>& user) {
    parts_.user = encoded(user, NSCharacterSet::URLUserAllowedCharacterSet());
}

std::optional<std::string> NSURLComponents::password() const { return decoded(parts_.password); }
void NSURLComponents::setPassword(const std::optional<std::string>& password) {
    parts_.password = encoded(password, NSCharacterSet::URLPasswordAllowedCharacterSet());
}

std::optional<std::string> NSURLComponents::host() const { return decoded(parts_.host); }
void NSURLComponents::setHost(const std::optional<std::string>& host) {
    parts_.host = encoded(host, NSCharacterSet::URLHostAllowedCharacterSet());
}

std::optional<int> NSURLComponents::port() const {
    if (!parts_.port || parts_.port->empty()) return std::nullopt;
    return static_cast<int>(std::stol(*parts_.port));
}
// None removes the port. A negative number is ignored and leaves the earlier port: after 80,
// setting -1 still gives 80.
void NSURLComponents::setPort(std::optional<int> port) {
    if (!port)
        parts_.port.reset();
    else if (*port >= 0)
        parts_.port = std::to_string(*port);
}

std::string NSURLComponents::path() const { return *decoded(parts_.path); }
// The input is taken as plain text, so "?" becomes "%3F" and cannot start a query, and "%20"
// becomes "%2520". Pass decoded text here.
void NSURLComponents::setPath(const std::string& path) { parts_.path = percentEncodeBytes(path, pathComponentsAllowed()); }

std::optional<std::string> NSURLComponents::query() const { return decoded(parts_.query); }
void NSURLComponents::setQuery(const std::optional<std::string>& query) {
    // "&" and "=" are left alone, so the text can hold several items. Text in which they are meant
    // as data belongs in setQueryItems.
    parts_.query = encoded(query, NSCharacterSet::URLQueryAllowedCharacterSet());
}

std::optional<std::string> NSURLComponents::fragment() const { return decoded(parts_.fragment); }
void NSURLComponents::setFragment(const std::optional<std::string>& fragment) {
    parts_.fragment = encoded(fragment, NSCharacterSet::URLFragmentAllowedCharacterSet());
}

// "a=1&b&c=" gives a with "1", b with no value and c with an empty one. No query gives none, while
// an empty query gives an empty list.
std::optional<std::vector<NSURLQueryItem>> NSURLComponents::splitQuery(bool decode) const {
    if (!parts_.query) return std::nullopt;
    std::vector<NSURLQueryItem> items;
    const std::string& query = *parts_.query;
    if (query.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        auto end = query.find('&', start);
        std::string piece = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        NSURLQueryItem item;
        auto equals = piece.find('=');
        // Without "=" the position is npos and the whole piece becomes the name.
        item.name = piece.substr(0, equals);
        if (equals != std::string::npos) item.value = piece.substr(equals + 1);
        // Decoding comes after splitting, so an escaped "%26" or "%3D" becomes data and not a
        // separator.
        if (decode) {
            item.name = *decoded(item.name);
            item.value = decoded(item.value);
        }
        items.push_back(std::move(item));
        // The test follows the push so that the last piece is kept. A trailing "&" gives one more
        // item with an empty name.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

std::optional<std::vector<NSURLQueryItem>> NSURLComponents::queryItems() const { return splitQuery(true); }
std::optional<std::vector<NSURLQueryItem>> NSURLComponents::percentEncodedQueryItems() const {
    return splitQuery(false);
}

// None removes the query, while an empty list leaves an empty one. Names and values are escaped
// with different sets before they are joined.
void NSURLComponents::setQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items) {
    if (!items) {
        parts_.query.reset();
        return;
    }
    std::vector<NSURLQueryItem> escaped;
    for (const auto& item : *items)
        escaped.push_back({percentEncodeBytes(item.name, queryItemNameAllowed()),
                           encoded(item.value, queryItemValueAllowed())});
    parts_.query = joinQuery(escaped);
}

// The items are joined as they are, so they must be escaped already; a raw "&" in a value would
// split it when the items are read again.
void NSURLComponents::setPercentEncodedQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items) {
    if (!items)
        parts_.query.reset();
    else
        parts_.query = joinQuery(*items);
}
