/*
 * Gives the code-signing calls one result type in which zero is success and the failures listed
 * are negative.
 */
#pragma once
// Status codes and flags of the code-signing calls, with the platform's values.

#include <cstdint>

using OSStatus = std::int32_t;
using SecCSFlags = std::uint32_t;

// The calls in SecCode.cpp and SecRequirement.cpp that take flags accept this value alone and
// answer others with errSecParam.
inline constexpr SecCSFlags kSecCSDefaultFlags = 0;

enum : OSStatus {
    errSecSuccess = 0,
    errSecParam = -50,
    errSecCSUnimplemented = -67072,
    errSecCSInvalidObjectRef = -67071,
    errSecCSUnsupportedGuestAttributes = -67067,
    errSecCSInvalidAttributeValues = -67066,
    errSecCSNoSuchCode = -67065,
    errSecCSGuestInvalid = -67063,
    errSecCSUnsigned = -67062,
    errSecCSSignatureFailed = -67061,
    errSecCSSignatureNotVerifiable = -67060,
    errSecCSBadResource = -67054,
    errSecCSReqInvalid = -67052,
    errSecCSReqFailed = -67050,
};
