/*
 * Judges certificate chains with OpenSSL on behalf of trust objects that merely hold DER data, a
 * policy and optional anchors. Creating a trust or setting its anchors decodes nothing;
 * SecTrustEvaluateWithError decodes everything afresh on each call and stores no result, so
 * changed anchors count from the next evaluation. It verifies the chain first and the host name
 * last, and the first step to fail supplies the error.
 */
#include "Security/SecTrust.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

struct X509Deleter {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

X509Ptr decode(const NSData& der) {
    // d2i_X509 moves the pointer it is given past what it read, so it gets a local copy.
    const unsigned char* p = der.bytes();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.length())));
}

// Returns false so that a failing step can report and leave in one statement.
bool fail(std::shared_ptr<NSError>* error, OSStatus status, const std::string& why) {
    if (error)
        *error = NSError::errorWithDomain(NSOSStatusErrorDomain, status, {{NSLocalizedDescriptionKey, Any(why)}});
    return false;
}

}  // namespace

SecPolicyRef SecPolicyCreateSSL(bool server, std::optional<std::string> hostname) {
    return std::make_shared<SecPolicy>(SecPolicy{server, std::move(hostname)});
}

OSStatus SecTrustCreateWithCertificates(const std::vector<NSData>& certificates, const SecPolicyRef& policy,
                                        SecTrustRef* trust) {
    if (!trust || certificates.empty() || !policy) return errSecParam;
    *trust = std::make_shared<SecTrust>(certificates, policy);
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificates(const SecTrustRef& trust, const std::vector<NSData>& anchors) {
    if (!trust) return errSecParam;
    trust->setAnchors(anchors);
    return errSecSuccess;
}

bool SecTrustEvaluateWithError(const SecTrustRef& trust, std::shared_ptr<NSError>* error) {
    if (error) *error = nullptr;
    if (!trust || trust->certificates().empty()) return fail(error, errSecParam, "There is no certificate to trust.");
    X509Ptr leaf = decode(trust->certificates().front());
    if (!leaf) return fail(error, errSecDecode, "The certificate could not be read.");

    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> chain(
        sk_X509_new_null(), [](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); });
    // Starts at 1 because the leaf is passed separately. These certificates only help to build the
    // path; being sent along does not make one trusted.
    for (std::size_t i = 1; i < trust->certificates().size(); ++i) {
        X509Ptr c = decode(trust->certificates()[i]);
        if (!c) return fail(error, errSecDecode, "A certificate of the chain could not be read.");
        // The stack now owns the certificate and frees it through its deleter.
        sk_X509_push(chain.get(), c.release());
    }
    std::unique_ptr<X509_STORE, void (*)(X509_STORE*)> store(X509_STORE_new(), X509_STORE_free);
    // An anchor list that is set but empty still counts as set: the store stays empty and the
    // system's is not used instead.
    if (trust->anchors()) {
        for (const auto& der : *trust->anchors()) {
            X509Ptr anchor = decode(der);
            if (!anchor) return fail(error, errSecDecode, "An anchor certificate could not be read.");
            // The store takes its own reference, so anchor may be freed at the end of each round.
            X509_STORE_add_cert(store.get(), anchor.get());
        }
    } else {
        X509_STORE_set_default_paths(store.get());
    }
    // Declared last so that it is destroyed first, as it refers to the store, leaf and chain.
    std::unique_ptr<X509_STORE_CTX, void (*)(X509_STORE_CTX*)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), chain.get()))
        return fail(error, errSecParam, "The certificate could not be evaluated.");
    X509_STORE_CTX_set_purpose(ctx.get(), trust->policy() && !trust->policy()->server ? X509_PURPOSE_SSL_CLIENT
                                                                                      : X509_PURPOSE_SSL_SERVER);
    int ok = X509_verify_cert(ctx.get());
    if (ok != 1) {
        int code = X509_STORE_CTX_get_error(ctx.get());
        // Empties this thread's OpenSSL error queue, so that later calls do not pick up stale
        // errors. The code was already read from the context.
        ERR_clear_error();
        return fail(error, errSecNotTrusted,
                    std::string("The certificate is not trusted: ") + X509_verify_cert_error_string(code) + ".");
    }
    // Without a policy or a host name, the chain alone decides.
    const auto& host = trust->policy() ? trust->policy()->hostname : std::nullopt;
    // The host may be a DNS name or an IP address in text form; a match of either kind is enough.
    if (host && X509_check_host(leaf.get(), host->c_str(), host->size(), 0, nullptr) != 1 &&
        X509_check_ip_asc(leaf.get(), host->c_str(), 0) != 1)
        return fail(error, errSecHostNameMismatch, "The certificate is not for \"" + *host + "\".");
    return true;
}
