#pragma once
// A URL taken apart into editable components, and query items.
//
// Getters without "percentEncoded" decode escapes; setters without it escape
// what the component does not allow. Query items are split at "&" and at the
// first "=" of each item; "+" is an ordinary character (not a blank), as on
// the platform. A name is escaped where it holds "&", "=" or a character the
// query does not allow, a value where it holds "&" or such a character.
// Not for use from several threads at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

struct NSURLQueryItem {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const NSURLQueryItem&) const = default;
};

class NSURLComponents : public NSObject {
public:
    static std::shared_ptr<NSURLComponents> create() { return std::make_shared<NSURLComponents>(); }
    // None for a text that is not a valid URL.
    static std::shared_ptr<NSURLComponents> componentsWithString(std::string_view text);
    // The URL's components; the URL is absolute already, so resolving
    // against a base changes nothing.
    static std::shared_ptr<NSURLComponents> componentsWithURL(const NSURLPtr& url, bool resolvingAgainstBaseURL);
    std::string className() const override { return "NSURLComponents"; }
    std::string description() const override;

    // The URL the components make, or null when they make none (an invalid
    // scheme, a path that does not start with "/" after a host, a path that
    // starts with "//" without one, or a component with a malformed escape).
    NSURLPtr URL() const;
    std::optional<std::string> string() const;

    std::optional<std::string> scheme() const { return parts_.scheme; }
    void setScheme(std::optional<std::string> scheme);
    std::optional<std::string> user() const;
    void setUser(const std::optional<std::string>& user);
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string>& password);
    std::optional<std::string> host() const;
    void setHost(const std::optional<std::string>& host);
    std::optional<int> port() const;
    // Negative ports are refused (the port stays as it was).
    void setPort(std::optional<int> port);
    std::string path() const;
    void setPath(const std::string& path);
    std::optional<std::string> query() const;
    void setQuery(const std::optional<std::string>& query);
    std::optional<std::string> fragment() const;
    void setFragment(const std::optional<std::string>& fragment);

    const std::optional<std::string>& percentEncodedUser() const { return parts_.user; }
    void setPercentEncodedUser(std::optional<std::string> user) { parts_.user = std::move(user); }
    const std::optional<std::string>& percentEncodedPassword() const { return parts_.password; }
    void setPercentEncodedPassword(std::optional<std::string> password) { parts_.password = std::move(password); }
    const std::optional<std::string>& percentEncodedHost() const { return parts_.host; }
    void setPercentEncodedHost(std::optional<std::string> host) { parts_.host = std::move(host); }
    const std::string& percentEncodedPath() const { return parts_.path; }
    void setPercentEncodedPath(std::string path) { parts_.path = std::move(path); }
    const std::optional<std::string>& percentEncodedQuery() const { return parts_.query; }
    void setPercentEncodedQuery(std::optional<std::string> query) { parts_.query = std::move(query); }
    const std::optional<std::string>& percentEncodedFragment() const { return parts_.fragment; }
    void setPercentEncodedFragment(std::optional<std::string> fragment) { parts_.fragment = std::move(fragment); }

    // None without a query; an empty list for an empty query.
    std::optional<std::vector<NSURLQueryItem>> queryItems() const;
    // None removes the query; an empty list leaves an empty query ("?").
    void setQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items);
    std::optional<std::vector<NSURLQueryItem>> percentEncodedQueryItems() const;
    void setPercentEncodedQueryItems(const std::optional<std::vector<NSURLQueryItem>>& items);

private:
    bool hasAuthority() const { return parts_.host || parts_.user || parts_.password || parts_.port; }
    std::optional<std::vector<NSURLQueryItem>> splitQuery(bool decode) const;

    URLParts parts_;
};
