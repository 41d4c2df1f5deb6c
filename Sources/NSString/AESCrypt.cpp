/*
 * Encrypts texts with AES and turns the results back into texts. The GCM pair, aesEncrypt and
 * AESCrypt::decrypt, drives OpenSSL directly and shares one layout of nonce, ciphertext and tag.
 * The CBC and ECB functions check key and vector sizes, then go through blockEncrypt or
 * blockDecrypt to CCCrypt with PKCS#7 padding. Failures come back as an absent value; the CBC and
 * ECB paths also print a line for bad sizes and cipher errors, while the GCM paths stay silent.
 * aesCBCEncrypt returns ciphertext alone but cbcDecrypt expects the vector in front, so a caller
 * must prepend it in between.
 */
#include "NSString/AESCrypt.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "Foundation/TextDecoding.h"
#include "NSString/Cryptor.h"

namespace {

using namespace zr::crypto;

// Both sizes are part of the sealed format: after a change to either, decrypt can no longer open
// data sealed before it.
constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

// This module reports on standard output, one line each, never with key or
// plain-text bytes in it.
void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool validAESKeyLength(std::size_t length) { return length == 16 || length == 24 || length == 32; }

// The null for other key lengths is the only key check that the two GCM functions make.
const EVP_CIPHER* gcmCipher(std::size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: return nullptr;
    }
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// A buffer of plain text that is wiped when it goes.
struct PlainBuffer {
    explicit PlainBuffer(std::size_t size) : bytes(size) {}
    // Runs on early returns too, so a failed decryption also wipes whatever it had already
    // written.
    ~PlainBuffer() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    std::vector<unsigned char> bytes;
};

// Validity is tested on the finished copy; a rejected copy is still decrypted data, so it is wiped
// before it is dropped.
std::optional<std::string> utf8Text(const unsigned char* bytes, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(bytes), length);
    if (!foundation_detail::isValidUTF8(text)) {
        OPENSSL_cleanse(text.data(), text.size());
        return std::nullopt;
    }
    return text;
}

std::optional<NSData> blockEncrypt(std::string_view text, const NSData& key, const unsigned char* iv,
                                   uint32_t options) {
    // PKCS#7 adds 1 to 16 bytes, so one spare block is enough: a 20-byte text gets 36 bytes,
    // CCCrypt fills 32 and the resize below cuts the rest. The spare block also keeps the buffer
    // non-empty for an empty text, since CCCrypt rejects a null output pointer.
    std::vector<std::uint8_t> out(text.size() + kCCBlockSizeAES128);
    std::size_t moved = 0;
    CCCryptorStatus status = CCCrypt(CCOperation::encrypt, options, key.bytes(), key.length(), iv, text.data(),
                                     text.size(), out.data(), out.size(), &moved);
    if (status != kCCSuccess) {
        printLine("AES encryption failed with status : " + std::to_string(status));
        return std::nullopt;
    }
    out.resize(moved);
    return NSData(std::move(out));
}

// Only the `moved` bytes, with the padding already removed, go on to utf8Text. The caller's
// `failedLine` is completed with the status code.
std::optional<std::string> blockDecrypt(const unsigned char* cipherText, std::size_t length, const NSData& key,
                                        const unsigned char* iv, uint32_t options, const char* failedLine) {
    PlainBuffer out(length + kCCBlockSizeAES128);
    std::size_t moved = 0;
    CCCryptorStatus status = CCCrypt(CCOperation::decrypt, options, key.bytes(), key.length(), iv, cipherText, length,
                                     out.bytes.data(), out.bytes.size(), &moved);
    if (status != kCCSuccess) {
        printLine(failedLine + std::to_string(status));
        return std::nullopt;
    }
    return utf8Text(out.bytes.data(), moved);
}

}  // namespace

namespace zr {

std::optional<NSData> aesEncrypt(std::string_view text, const SymmetricKey& key) {
    const EVP_CIPHER* cipher = gcmCipher(key.bytes().size());
    if (!cipher || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;

    // A 5-byte text gives 33 bytes: nonce at 0 to 11, ciphertext at 12 to 16, tag at 17 to 32.
    std::vector<std::uint8_t> sealed(kNonceLength + text.size() + kTagLength);
    unsigned char* nonce = sealed.data();
    unsigned char* cipherText = nonce + kNonceLength;
    unsigned char* tag = cipherText + text.size();
    // GCM loses its protection when a nonce repeats under one key, so the call ends if no random
    // nonce can be had.
    if (RAND_bytes(nonce, static_cast<int>(kNonceLength)) != 1) return std::nullopt;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    // The order matters: cipher first, then the nonce length, and only then the key and the nonce,
    // which is read with that length.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce) != 1)
        return std::nullopt;
    int written = 0;
    // An empty text skips the update but still gets a tag, so its sealed form is 28 bytes.
    if (!text.empty() && EVP_EncryptUpdate(ctx.get(), cipherText, &written,
                                           reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<int>(text.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    // The tag exists only once the final step has run, so it is fetched last.
    if (EVP_EncryptFinal_ex(ctx.get(), cipherText + written, &finalWritten) != 1 ||
        static_cast<std::size_t>(written + finalWritten) != text.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLength), tag) != 1)
        return std::nullopt;
    return NSData(std::move(sealed));
}

std::optional<NSData> aesCBCEncrypt(std::string_view text, const NSData& key, const NSData& iv) {
    if (!validAESKeyLength(key.length())) {
        printLine("aesCBCEncrypt invalid aes key size");
        return std::nullopt;
    }
    // CCCrypt receives the vector as a bare pointer without a length, so a short one has to be
    // stopped here.
    if (iv.length() != kCCBlockSizeAES128) {
        printLine("aesCBCEncrypt invalid iv size");
        return std::nullopt;
    }
    return blockEncrypt(text, key, iv.bytes(), kCCOptionPKCS7Padding);
}

std::optional<NSData> aesECBEncrypt(std::string_view text, const NSData& key) {
    if (!validAESKeyLength(key.length())) {
        printLine("aesECBEncrypt invalid aes key size");
        return std::nullopt;
    }
    return blockEncrypt(text, key, nullptr, kCCOptionPKCS7Padding | kCCOptionECBMode);
}

}  // namespace zr

std::optional<std::string> AESCrypt::decrypt(const NSData& data, const SymmetricKey& key) {
    const EVP_CIPHER* cipher = gcmCipher(key.bytes().size());
    // The 28-byte minimum keeps the subtraction below from wrapping around; 33 bytes of data leave
    // 5 of ciphertext.
    if (!cipher || data.length() < kNonceLength + kTagLength) return std::nullopt;
    std::size_t length = data.length() - kNonceLength - kTagLength;
    if (length > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    const unsigned char* nonce = data.bytes();
    const unsigned char* cipherText = nonce + kNonceLength;
    // The tag control takes a mutable buffer.
    unsigned char tag[kTagLength];
    std::copy(cipherText + length, cipherText + length + kTagLength, tag);

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLength), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes().data(), nonce) != 1)
        return std::nullopt;
    // The extra byte gives the buffer a usable address even when the ciphertext is empty.
    PlainBuffer plain(length + 1);
    int written = 0;
    if (length > 0 &&
        EVP_DecryptUpdate(ctx.get(), plain.bytes.data(), &written, cipherText, static_cast<int>(length)) != 1)
        return std::nullopt;
    // The tag must be set before the final step, which compares it. The update has already put
    // unverified plain text into `plain`, so nothing may read it until that step succeeds.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLength), tag) != 1) return std::nullopt;
    int finalWritten = 0;
    // Only a matching tag lets the plain text out.
    if (EVP_DecryptFinal_ex(ctx.get(), plain.bytes.data() + written, &finalWritten) != 1) return std::nullopt;
    return utf8Text(plain.bytes.data(), static_cast<std::size_t>(written + finalWritten));
}

std::optional<std::string> AESCrypt::cbcDecrypt(const NSData& data, const NSData& key) {
    // The length test covers only the vector. Exactly 16 bytes pass it, but then no block is left
    // to hold padding and CCCrypt reports kCCDecodeError.
    if (data.length() < kCCBlockSizeAES128 || !validAESKeyLength(key.length())) {
        printLine("AESCrypt cbcDecrypt invalid params");
        return std::nullopt;
    }
    return blockDecrypt(data.bytes() + kCCBlockSizeAES128, data.length() - kCCBlockSizeAES128, key, data.bytes(),
                        kCCOptionPKCS7Padding, "AESCrypt cbcDecrypt failed : ");
}

std::optional<std::string> AESCrypt::ecbDecrypt(const NSData& data, const NSData& key) {
    if (!validAESKeyLength(key.length())) {
        printLine("AESCrypt ecbDecrypt invalid params");
        return std::nullopt;
    }
    // Empty data is not turned away beforehand; it fails inside CCCrypt, because padded ciphertext
    // has at least one block.
    return blockDecrypt(data.bytes(), data.length(), key, nullptr, kCCOptionPKCS7Padding | kCCOptionECBMode,
                        "AESCrypt ecbDecrypt failed : ");
}
