#pragma once
// AES encryption of texts (GCM sealed boxes; CBC and ECB with PKCS#7 padding)
// and the matching decryptions back to texts. Keys and vectors always come
// from the caller; nothing here stores, logs or prints them.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"
#include "NSString/SymmetricKey.h"

namespace zr {

// The text's UTF-8 bytes sealed with AES-GCM under a fresh random 96-bit
// nonce: nonce (12 bytes), ciphertext, tag (16 bytes). Absent when the key
// is not 128, 192 or 256 bits.
std::optional<NSData> aesEncrypt(std::string_view text, const SymmetricKey& key);
// AES-CBC ciphertext alone (no vector in front); key of 16, 24 or 32 bytes,
// vector of 16.
std::optional<NSData> aesCBCEncrypt(std::string_view text, const NSData& key, const NSData& iv);
// AES-ECB ciphertext; key of 16, 24 or 32 bytes. ECB shows equal blocks of
// plain text as equal blocks of ciphertext: for compatibility only.
std::optional<NSData> aesECBEncrypt(std::string_view text, const NSData& key);

}  // namespace zr

// Decryptions back to texts; absent on any failure and when the plain text
// is not UTF-8.
struct AESCrypt {
    AESCrypt() = delete;
    // `data` in the sealed form of zr::aesEncrypt; the tag is checked first.
    static std::optional<std::string> decrypt(const NSData& data, const SymmetricKey& key);
    // `data` is the 16-byte vector followed by the ciphertext. Nothing
    // authenticates CBC or ECB data.
    static std::optional<std::string> cbcDecrypt(const NSData& data, const NSData& key);
    static std::optional<std::string> ecbDecrypt(const NSData& data, const NSData& key);
};
