#pragma once
// A request for a URL: the address, how caches may answer it, how long the
// loader waits for it, and the header fields sent with it. Header names
// compare without regard to case, as in HTTP; the last value set for a name
// wins. Value type in use (copied by the loaders); not thread-safe.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

enum class NSURLRequestCachePolicy : unsigned long {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
    returnCacheDataElseLoad = 2,
    returnCacheDataDontLoad = 3,
    reloadIgnoringLocalAndRemoteCacheData = 4,
    reloadRevalidatingCacheData = 5,
};

class NSURLRequest : public NSObject {
public:
    // The platform's defaults: the protocol's cache policy, 60 seconds.
    static std::shared_ptr<NSURLRequest> requestWithURL(NSURLPtr url,
                                                        NSURLRequestCachePolicy cachePolicy =
                                                            NSURLRequestCachePolicy::useProtocolCachePolicy,
                                                        double timeoutInterval = 60.0);
    NSURLRequest(NSURLPtr url, NSURLRequestCachePolicy cachePolicy, double timeoutInterval);
    std::string className() const override { return "NSURLRequest"; }
    std::string description() const override;

    const NSURLPtr& URL() const { return url_; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    double timeoutInterval() const { return timeoutInterval_; }
    const std::string& HTTPMethod() const { return method_; }
    // Field names as first set, each with its value.
    std::map<std::string, std::string> allHTTPHeaderFields() const;
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

protected:
    struct Field {
        std::string name, value;
    };
    NSURLPtr url_;
    NSURLRequestCachePolicy cachePolicy_;
    double timeoutInterval_;
    std::string method_ = "GET";
    // Keyed by the lower-case name.
    std::map<std::string, Field> fields_;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    static std::shared_ptr<NSMutableURLRequest> requestWithURL(NSURLPtr url,
                                                               NSURLRequestCachePolicy cachePolicy =
                                                                   NSURLRequestCachePolicy::useProtocolCachePolicy,
                                                               double timeoutInterval = 60.0);
    using NSURLRequest::NSURLRequest;
    std::string className() const override { return "NSMutableURLRequest"; }

    void setURL(NSURLPtr url) { url_ = std::move(url); }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    // Replaces the field's value; a null value removes the field.
    void setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field);
};

using NSURLRequestPtr = std::shared_ptr<NSURLRequest>;
