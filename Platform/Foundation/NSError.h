#pragma once
// Errors as values: a domain, a code and a user-info dictionary, with the
// platform's description texts for the POSIX and Cocoa file errors.
//
// Operations that can fail return false or an empty result and, when the
// caller passes a non-null `NSErrorPtr* error`, store the reason there.

#include <memory>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

using NSErrorDomain = std::string;
using NSErrorUserInfoKey = std::string;

inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";

// User-info keys.
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* NSLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* NSFilePathErrorKey = "NSFilePath";
inline constexpr const char* NSURLErrorKey = "NSURL";
inline constexpr const char* NSStringEncodingErrorKey = "NSStringEncoding";
// Keys the file manager adds: the destination of a move or copy, the source
// of a copy, and which wording of the message applies ("Remove", "Move",
// "Copy", "Folder"), as a one-element array.
inline constexpr const char* NSDestinationFilePathErrorKey = "NSDestinationFilePath";
inline constexpr const char* NSSourceFilePathErrorKey = "NSSourceFilePathErrorKey";
inline constexpr const char* NSUserStringVariantErrorKey = "NSUserStringVariant";

// Codes of the Cocoa domain that the file operations report.
enum : long {
    NSFileNoSuchFileError = 4,
    NSFileLockingError = 255,
    NSFileReadUnknownError = 256,
    NSFileReadNoPermissionError = 257,
    NSFileReadInvalidFileNameError = 258,
    NSFileReadCorruptFileError = 259,
    NSFileReadNoSuchFileError = 260,
    NSFileReadInapplicableStringEncodingError = 261,
    NSFileReadUnsupportedSchemeError = 262,
    NSFileReadTooLargeError = 263,
    NSFileReadUnknownStringEncodingError = 264,
    NSFileWriteUnknownError = 512,
    NSFileWriteNoPermissionError = 513,
    NSFileWriteInvalidFileNameError = 514,
    NSFileWriteFileExistsError = 516,
    NSFileWriteInapplicableStringEncodingError = 517,
    NSFileWriteUnsupportedSchemeError = 518,
    NSFileWriteOutOfSpaceError = 640,
    NSFileWriteVolumeReadOnlyError = 642,
};

class NSError : public NSObject {
public:
    NSError(NSErrorDomain domain, long code, AnyDictionary userInfo = {});
    static std::shared_ptr<NSError> errorWithDomain(NSErrorDomain domain, long code, AnyDictionary userInfo = {}) {
        return std::make_shared<NSError>(std::move(domain), code, std::move(userInfo));
    }

    const NSErrorDomain& domain() const { return domain_; }
    long code() const { return code_; }
    const AnyDictionary& userInfo() const { return userInfo_; }

    // The user-facing sentence: the user info's NSLocalizedDescriptionKey
    // when present, else the platform's text for the domain and code.
    std::string localizedDescription() const;
    // The reason part alone (for POSIX errors the system's error text), or
    // empty when there is none.
    std::string localizedFailureReason() const;
    // The error behind this one (NSUnderlyingErrorKey), if any.
    std::shared_ptr<NSError> underlyingError() const;

    // Error Domain=<domain> Code=<code> "<text>" UserInfo={key=value, ...}
    std::string description() const override;
    std::string className() const override { return "NSError"; }
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;

private:
    NSErrorDomain domain_;
    long code_;
    AnyDictionary userInfo_;
};

using NSErrorPtr = std::shared_ptr<NSError>;

// Stores `error` through `out` when the caller asked for it.
inline void NSErrorSet(NSErrorPtr* out, NSErrorPtr error) {
    if (out) *out = std::move(error);
}
