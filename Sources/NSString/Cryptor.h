#pragma once
// One-shot AES in CBC or ECB mode with optional PKCS#7 padding, with the
// status codes and buffer contract of the platform's one-shot cryptor.

#include <cstddef>
#include <cstdint>

namespace zr::crypto {

using CCCryptorStatus = int32_t;
inline constexpr CCCryptorStatus kCCSuccess = 0;
inline constexpr CCCryptorStatus kCCParamError = -4300;
inline constexpr CCCryptorStatus kCCBufferTooSmall = -4301;
inline constexpr CCCryptorStatus kCCMemoryFailure = -4302;
inline constexpr CCCryptorStatus kCCAlignmentError = -4303;
inline constexpr CCCryptorStatus kCCDecodeError = -4304;
inline constexpr CCCryptorStatus kCCKeySizeError = -4310;

enum class CCOperation { encrypt, decrypt };
inline constexpr uint32_t kCCOptionPKCS7Padding = 1;
inline constexpr uint32_t kCCOptionECBMode = 2;
inline constexpr std::size_t kCCBlockSizeAES128 = 16;

// Key of 16, 24 or 32 bytes; `iv` is 16 bytes or null (zeros) and is
// ignored in ECB mode. Writes at most `outAvailable` bytes and their count to
// `moved`. Misaligned input gives kCCAlignmentError, bad padding on
// decryption kCCDecodeError.
CCCryptorStatus CCCrypt(CCOperation op, uint32_t options, const void* key, std::size_t keyLength, const void* iv,
                        const void* dataIn, std::size_t dataInLength, void* dataOut, std::size_t dataOutAvailable,
                        std::size_t* dataOutMoved);

}  // namespace zr::crypto
