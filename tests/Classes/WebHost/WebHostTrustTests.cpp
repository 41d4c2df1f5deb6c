// The web page host's answer to a server's certificate: accepted only when
// the system's trust evaluation passes.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "WebHostTesting.h"

namespace {

using webtest::WebHostTest;

// A self-signed certificate for `name` (DER), valid from now for a day.
NSData selfSigned(const std::string& name) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The version field counts from zero, so 2 stands for X.509 version 3, the version that may
    // carry the extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Both offsets are seconds from the present. Starting a minute back keeps the certificate from
    // being "not yet valid" at the moment it is used, and 86400 seconds ahead is 24 hours.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    // This pointer belongs to the certificate, so adding an entry through it edits the subject in
    // place and there is nothing to free.
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                               -1, 0);
    // The issuer is set to a copy of the subject, which makes the certificate its own issuer. The
    // copy is why the common name has to be added first.
    X509_set_issuer_name(cert, subject);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::string san = "DNS:" + name;
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str())) {
        // The certificate stores its own copy of the extension and -1 appends it at the end, so
        // the original is freed here.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Marking the certificate as an authority lets it stand as the anchor of its own chain, which
    // the anchored cases below rely on.
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE")) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers the names, dates, key and extensions, so signing comes after them all;
    // a field changed later would no longer match it.
    X509_sign(cert, key, EVP_sha256());
    // A null pointer makes i2d_X509 allocate the buffer itself, to be released with OPENSSL_free.
    // On failure it returns a negative length, which the next line turns into zero bytes.
    unsigned char* der = nullptr;
    int length = i2d_X509(cert, &der);
    NSData data(der, static_cast<std::size_t>(length > 0 ? length : 0));
    OPENSSL_free(der);
    X509_free(cert);
    EVP_PKEY_free(key);
    return data;
}

// Builds a challenge with a fixed host, port and protocol, so the cases differ just in method and
// trust. The trust may be null, as in the "no trust" case.
std::shared_ptr<NSURLAuthenticationChallenge> challenge(const char* method, SecTrustRef trust) {
    NSURLProtectionSpace::Facts facts;
    facts.host = "pages.example.test";
    facts.port = 443;
    facts.protocol = "https";
    facts.authenticationMethod = method;
    facts.serverTrust = std::move(trust);
    return std::make_shared<NSURLAuthenticationChallenge>(std::make_shared<NSURLProtectionSpace>(facts));
}

class Trust : public WebHostTest {};

// Runs the controller's answer through one accepted case and five refused ones. Each refused case
// departs from the accepted one in a single respect: the anchor, the certificate's host, the trust
// itself or the authentication method.
TEST_F(Trust, OnlyATrustThatPassesEvaluationIsUsed) {
    NSData mine = selfSigned("pages.example.test");
    NSData other = selfSigned("elsewhere.example.test");
    // Makes a trust for one certificate and the host it is to be checked against. Without an
    // anchor the system's store decides, and a certificate made a moment ago is not in it.
    auto trustFor = [](const NSData& cert, const char* host, std::optional<NSData> anchor) {
        SecTrustRef trust;
        EXPECT_EQ(SecTrustCreateWithCertificates({cert}, SecPolicyCreateSSL(true, std::string(host)), &trust),
                  errSecSuccess);
        if (anchor) SecTrustSetAnchorCertificates(trust, {*anchor});
        return trust;
    };
    struct Case {
        const char* name;
        const char* method;
        SecTrustRef trust;
        bool used;
    } cases[] = {
        {"anchored, right host", NSURLAuthenticationMethodServerTrust,
         trustFor(mine, "pages.example.test", mine), true},
        {"self-signed, system store", NSURLAuthenticationMethodServerTrust,
         trustFor(mine, "pages.example.test", std::nullopt), false},
        {"anchored, wrong host", NSURLAuthenticationMethodServerTrust,
         trustFor(other, "pages.example.test", other), false},
        {"anchored elsewhere", NSURLAuthenticationMethodServerTrust,
         trustFor(mine, "pages.example.test", other), false},
        {"no trust", NSURLAuthenticationMethodServerTrust, nullptr, false},
        {"basic authentication", NSURLAuthenticationMethodHTTPBasic,
         trustFor(mine, "pages.example.test", mine), false},
    };
    for (const auto& c : cases) {
        // The count is checked right after the call without turning the run loop, so the
        // controller must answer before it returns, and exactly once. No answer gives 0 and a
        // repeated one gives 2.
        int calls = 0;
        auto ch = challenge(c.method, c.trust);
        controller->webViewDidReceiveAuthenticationChallenge(
            nullptr, ch,
            [&](NSURLSessionAuthChallengeDisposition d, const std::shared_ptr<NSURLCredential>& credential) {
                ++calls;
                if (c.used) {
                    EXPECT_EQ(d, NSURLSessionAuthChallengeDisposition::useCredential) << c.name;
                    ASSERT_NE(credential, nullptr) << c.name;
                    // The credential has to carry the very trust that was evaluated, not merely
                    // exist.
                    EXPECT_EQ(credential->trust(), c.trust) << c.name;
                } else {
                    EXPECT_EQ(d, NSURLSessionAuthChallengeDisposition::performDefaultHandling) << c.name;
                    EXPECT_EQ(credential, nullptr) << c.name;
                }
            });
        EXPECT_EQ(calls, 1) << c.name;
    }
}

// Checks the error codes behind a refusal, and which bad input is refused at creation and which at
// evaluation.
TEST_F(Trust, EvaluationSaysWhyItFailed) {
    NSData cert = selfSigned("pages.example.test");
    SecTrustRef trust;
    // The certificate is its own anchor, so the chain is in order and the name is the sole thing
    // wrong: it was made for pages.example.test and is checked against other.test.
    ASSERT_EQ(SecTrustCreateWithCertificates({cert}, SecPolicyCreateSSL(true, std::string("other.test")), &trust),
              errSecSuccess);
    SecTrustSetAnchorCertificates(trust, {cert});
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(SecTrustEvaluateWithError(trust, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), errSecHostNameMismatch);
    SecTrustRef garbage;
    // Bytes that are no certificate still make a trust; the decoding error appears at evaluation.
    // The error variable is reused, so its code must change from the host mismatch above.
    ASSERT_EQ(SecTrustCreateWithCertificates({NSData::fromString("not a certificate")}, SecPolicyCreateSSL(true, {}),
                                             &garbage),
              errSecSuccess);
    EXPECT_FALSE(SecTrustEvaluateWithError(garbage, &error));
    EXPECT_EQ(error->code(), errSecDecode);
    // An empty certificate list, unlike unreadable bytes, is refused at creation.
    EXPECT_EQ(SecTrustCreateWithCertificates({}, SecPolicyCreateSSL(true, {}), &garbage), errSecParam);
}

}  // namespace
