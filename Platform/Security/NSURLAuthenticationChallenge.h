#pragma once
// An authentication challenge of a load: the protection space it is for
// (host, port, scheme, method, and for server trust the trust presented),
// and the credential an answer may carry. They live beside the trust they
// carry, since the Foundation layer does not reach Security. Main thread
// in use; immutable.

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "Security/SecTrust.h"

inline constexpr const char* NSURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* NSURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* NSURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";

enum class NSURLSessionAuthChallengeDisposition : long {
    useCredential = 0,
    performDefaultHandling = 1,
    cancelAuthenticationChallenge = 2,
    rejectProtectionSpace = 3,
};

class NSURLProtectionSpace : public NSObject {
public:
    struct Facts {
        std::string host;
        long port = 0;
        std::string protocol;
        std::string authenticationMethod = NSURLAuthenticationMethodDefault;
        SecTrustRef serverTrust;
    };
    explicit NSURLProtectionSpace(Facts facts) : facts_(std::move(facts)) {}
    std::string className() const override { return "NSURLProtectionSpace"; }

    const std::string& host() const { return facts_.host; }
    long port() const { return facts_.port; }
    const std::string& protocol() const { return facts_.protocol; }
    const std::string& authenticationMethod() const { return facts_.authenticationMethod; }
    // Only for server-trust challenges.
    const SecTrustRef& serverTrust() const { return facts_.serverTrust; }

private:
    Facts facts_;
};

class NSURLCredential : public NSObject {
public:
    static std::shared_ptr<NSURLCredential> credentialForTrust(SecTrustRef trust) {
        return std::make_shared<NSURLCredential>(std::move(trust));
    }
    explicit NSURLCredential(SecTrustRef trust) : trust_(std::move(trust)) {}
    std::string className() const override { return "NSURLCredential"; }
    const SecTrustRef& trust() const { return trust_; }

private:
    SecTrustRef trust_;
};

class NSURLAuthenticationChallenge : public NSObject {
public:
    NSURLAuthenticationChallenge(std::shared_ptr<NSURLProtectionSpace> space, long previousFailureCount = 0)
        : space_(std::move(space)), previousFailureCount_(previousFailureCount) {}
    std::string className() const override { return "NSURLAuthenticationChallenge"; }
    const std::shared_ptr<NSURLProtectionSpace>& protectionSpace() const { return space_; }
    long previousFailureCount() const { return previousFailureCount_; }

private:
    std::shared_ptr<NSURLProtectionSpace> space_;
    long previousFailureCount_;
};
