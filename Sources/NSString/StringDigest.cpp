/*
 * Hashes a text with one OpenSSL call and prints the digest in hexadecimal; the public functions
 * differ only in the algorithm and the letter case they pass on.
 */
#include "NSString/StringDigest.h"

#include <cstdio>

#include <openssl/evp.h>

namespace zr {

namespace {

std::string hexDigest(std::string_view text, const EVP_MD* md, const char* byteFormat) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string.
    if (EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) != 1) return {};
    std::string out;
    out.reserve(length * 2);
    // Two digits and the terminating NUL, so byteFormat must print exactly two characters.
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, byteFormat, digest[i]);
        out += pair;
    }
    return out;
}

}  // namespace

std::string md5Lower(std::string_view text) { return hexDigest(text, EVP_md5(), "%02x"); }

std::string md5Upper(std::string_view text) { return hexDigest(text, EVP_md5(), "%02X"); }

std::string sha256(std::string_view text) { return hexDigest(text, EVP_sha256(), "%02x"); }

}  // namespace zr
