/*
 * Performs a whole AES encryption or decryption in one call through OpenSSL's EVP interface.
 * CCCrypt picks the cipher from key length and mode, and checks pointers, sizes and alignment
 * before any cipher work. It then runs the update and final steps into a scratch buffer and copies
 * the result out once both have succeeded. A failed call therefore leaves the output buffer
 * untouched, and input and output may overlap. No state is kept between calls.
 */
#include "NSString/Cryptor.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace zr::crypto {

namespace {

const EVP_CIPHER* cipherFor(std::size_t keyLength, bool ecb) {
    switch (keyLength) {
        case 16: return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        case 24: return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
        case 32: return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
        default: return nullptr;
    }
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

CCCryptorStatus CCCrypt(CCOperation op, uint32_t options, const void* key, std::size_t keyLength, const void* iv,
                        const void* dataIn, std::size_t dataInLength, void* dataOut, std::size_t dataOutAvailable,
                        std::size_t* dataOutMoved) {
    // Cleared first so that every error return reports zero bytes.
    if (dataOutMoved) *dataOutMoved = 0;
    const bool padding = (options & kCCOptionPKCS7Padding) != 0;
    const bool ecb = (options & kCCOptionECBMode) != 0;
    const EVP_CIPHER* cipher = cipherFor(keyLength, ecb);
    if (!cipher) return kCCKeySizeError;
    if (!key || (dataInLength > 0 && !dataIn) || !dataOut) return kCCParamError;
    // OpenSSL counts in int; the margin of one block leaves room for the padding in the output
    // count.
    if (dataInLength > static_cast<std::size_t>(INT_MAX) - kCCBlockSizeAES128) return kCCParamError;

    const bool encrypt = op == CCOperation::encrypt;
    const bool aligned = dataInLength % kCCBlockSizeAES128 == 0;
    // Only padded encryption can take a partial block: 20 bytes are accepted there and refused in
    // the other cases.
    if ((!encrypt || !padding) && !aligned) return kCCAlignmentError;
    // Padding always adds something, so a full block grows by another: 16 bytes need 32, 20 need
    // 32 and none need 16. Decryption asks for room for the whole input, although removing the
    // padding makes the result shorter.
    std::size_t needed = encrypt && padding ? (dataInLength / kCCBlockSizeAES128 + 1) * kCCBlockSizeAES128
                                            : dataInLength;
    if (dataOutAvailable < needed) return kCCBufferTooSmall;

    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return kCCMemoryFailure;
    static const unsigned char zeroIV[kCCBlockSizeAES128] = {};
    const auto* ivBytes = static_cast<const unsigned char*>(ecb ? nullptr : (iv ? iv : zeroIV));
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, static_cast<const unsigned char*>(key), ivBytes,
                          encrypt ? 1 : 0) != 1)
        return kCCParamError;
    // OpenSSL pads by default, so this must be switched off explicitly, before the final step acts
    // on it.
    EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0);

    // The cipher may write up to a block past the input while it holds back
    // the padding; work in a scratch buffer of that size and wipe it after.
    std::vector<unsigned char> scratch(dataInLength + kCCBlockSizeAES128);
    int written = 0;
    if (dataInLength > 0 &&
        EVP_CipherUpdate(ctx.get(), scratch.data(), &written, static_cast<const unsigned char*>(dataIn),
                         static_cast<int>(dataInLength)) != 1) {
        OPENSSL_cleanse(scratch.data(), scratch.size());
        return kCCParamError;
    }
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(ctx.get(), scratch.data() + written, &finalWritten) != 1) {
        OPENSSL_cleanse(scratch.data(), scratch.size());
        // Decryption of aligned input fails here only on its padding.
        return encrypt ? kCCParamError : kCCDecodeError;
    }
    std::size_t total = static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten);
    std::memcpy(dataOut, scratch.data(), total);
    OPENSSL_cleanse(scratch.data(), scratch.size());
    if (dataOutMoved) *dataOutMoved = total;
    return kCCSuccess;
}

}  // namespace zr::crypto
