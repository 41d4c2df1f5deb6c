#pragma once
// Trust in a server's certificate chain: the chain (leaf first, DER), the
// policy it is judged by (a TLS server and its host name), and an
// evaluation against the system's certificate store (OpenSSL's default
// paths) or against anchors set for this trust only. Any thread; one trust
// is not evaluated from two threads at once.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Security/SecBase.h"

inline constexpr OSStatus errSecNotTrusted = -67843;
inline constexpr OSStatus errSecHostNameMismatch = -67602;
inline constexpr OSStatus errSecDecode = -26275;

struct SecPolicy {
    bool server = true;
    std::optional<std::string> hostname;
};
using SecPolicyRef = std::shared_ptr<SecPolicy>;
// A policy for TLS; for a server, its name must match the leaf certificate.
SecPolicyRef SecPolicyCreateSSL(bool server, std::optional<std::string> hostname);

class SecTrust : public NSObject {
public:
    SecTrust(std::vector<NSData> certificates, SecPolicyRef policy)
        : certificates_(std::move(certificates)), policy_(std::move(policy)) {}
    std::string className() const override { return "SecTrust"; }

    const std::vector<NSData>& certificates() const { return certificates_; }
    const SecPolicyRef& policy() const { return policy_; }
    const std::optional<std::vector<NSData>>& anchors() const { return anchors_; }
    void setAnchors(std::vector<NSData> anchors) { anchors_ = std::move(anchors); }

private:
    std::vector<NSData> certificates_;
    SecPolicyRef policy_;
    // When set, only these anchor the chain (not the system's store).
    std::optional<std::vector<NSData>> anchors_;
};
using SecTrustRef = std::shared_ptr<SecTrust>;

// errSecParam for an empty chain or no policy.
OSStatus SecTrustCreateWithCertificates(const std::vector<NSData>& certificates, const SecPolicyRef& policy,
                                        SecTrustRef* trust);
OSStatus SecTrustSetAnchorCertificates(const SecTrustRef& trust, const std::vector<NSData>& anchors);
// True when the chain leads to a trusted anchor, every certificate is
// current and the leaf names the policy's host; otherwise false with an
// error of NSOSStatusErrorDomain saying why.
bool SecTrustEvaluateWithError(const SecTrustRef& trust, std::shared_ptr<NSError>* error);
