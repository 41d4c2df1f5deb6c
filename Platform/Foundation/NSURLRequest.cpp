/*
 * Requests keep their header fields in a map keyed by the lower-case name, while each entry also
 * stores the name as its caller spelled it. Lookups, changes and removals fold the name the same
 * way before they touch the map, so the spelling matters only when the fields are listed.
 */
#include "Foundation/NSURLRequest.h"

#include <algorithm>
#include <cctype>

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(NSURLPtr url, NSURLRequestCachePolicy cachePolicy,
                                                           double timeoutInterval) {
    return std::make_shared<NSURLRequest>(std::move(url), cachePolicy, timeoutInterval);
}

NSURLRequest::NSURLRequest(NSURLPtr url, NSURLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

std::string NSURLRequest::description() const {
    return "<" + className() + "> { URL: " + (url_ ? url_->absoluteString() : std::string("(null)")) + " }";
}

std::map<std::string, std::string> NSURLRequest::allHTTPHeaderFields() const {
    std::map<std::string, std::string> out;
    // Names that differ only in case share one entry, so no two fields collide here.
    for (const auto& [key, field] : fields_) out[field.name] = field.value;
    return out;
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    auto it = fields_.find(lowered(field));
    if (it == fields_.end()) return std::nullopt;
    return it->second.value;
}

std::shared_ptr<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(NSURLPtr url,
                                                                         NSURLRequestCachePolicy cachePolicy,
                                                                         double timeoutInterval) {
    return std::make_shared<NSMutableURLRequest>(std::move(url), cachePolicy, timeoutInterval);
}

void NSMutableURLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field) {
    auto key = lowered(field);
    if (!value) {
        fields_.erase(key);
        return;
    }
    // An existing entry keeps its first spelling: setting "Accept" and then "ACCEPT" lists one
    // field, "Accept", with the second value.
    auto it = fields_.find(key);
    if (it == fields_.end())
        fields_.emplace(key, Field{field, std::move(*value)});
    else
        it->second.value = std::move(*value);
}
