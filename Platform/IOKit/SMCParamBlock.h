/*
 * Fixes the binary record a caller exchanges with the controller and the numbers that go into it.
 * A request sets command and, depending on it, key, index, or dataSize with bytes; the answer
 * comes back in a block of the same shape. The assertions pin the compiler's padding to the listed
 * offsets, so moving or resizing a field stops the build instead of silently shifting what callers
 * read.
 */
#pragma once
// The system management controller's 80-byte parameter block, the same
// layout for input and output, multi-byte integers in native order.

#include <cstddef>
#include <cstdint>

struct SMCParamBlock {
    std::uint32_t key;            // 0: four-character key code, first character highest
    std::uint8_t version[6];      // 4: reserved
    std::uint8_t gap1[2];         // 10
    std::uint8_t limitData[16];   // 12: reserved
    std::uint32_t dataSize;       // 28
    std::uint32_t dataType;       // 32: four-character type code
    std::uint8_t dataAttributes;  // 36
    std::uint8_t gap2;            // 37
    std::uint8_t reserved[2];     // 38
    std::uint8_t result;          // 40: the controller's own result (kSMCKeyNotFound, ...)
    std::uint8_t status;          // 41
    std::uint8_t command;         // 42
    std::uint8_t gap3;            // 43
    std::uint32_t index;          // 44
    std::uint8_t bytes[32];       // 48
};

static_assert(sizeof(SMCParamBlock) == 80);
static_assert(offsetof(SMCParamBlock, dataSize) == 28);
static_assert(offsetof(SMCParamBlock, dataType) == 32);
static_assert(offsetof(SMCParamBlock, result) == 40);
static_assert(offsetof(SMCParamBlock, command) == 42);
static_assert(offsetof(SMCParamBlock, index) == 44);
static_assert(offsetof(SMCParamBlock, bytes) == 48);

inline constexpr std::uint32_t kSMCUserClientSelector = 2;
inline constexpr std::uint8_t kSMCReadBytes = 5;
inline constexpr std::uint8_t kSMCWriteBytes = 6;
inline constexpr std::uint8_t kSMCReadIndex = 8;
inline constexpr std::uint8_t kSMCReadKeyInfo = 9;
inline constexpr std::uint8_t kSMCSuccess = 0;
inline constexpr std::uint8_t kSMCKeyNotFound = 0x84;
inline constexpr std::uint8_t kSMCBadSize = 0x85;

// "FNum" -> 0x464E756D.
constexpr std::uint32_t SMCCode(const char (&text)[5]) {
    // Each character goes through unsigned char first, so that one above 0x7F cannot sign-extend
    // into the higher bytes. The parameter type accepts exactly four characters plus the
    // terminator; a literal of another length does not compile.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}
