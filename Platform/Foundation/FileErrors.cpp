/*
 * Turns an errno value and the operation that met it into a Cocoa error object. choose picks the
 * Cocoa code and a wording variant, and fileError packs both with the path, the destination of a
 * move or copy, and the POSIX error underneath. The errno must be passed in by the caller, since
 * nothing here reads the global one.
 */
#include "Foundation/FileErrors.h"

#include <cerrno>

namespace {

bool isMissing(int e) { return e == ENOENT || e == ENOTDIR; }
bool isDenied(int e) { return e == EACCES || e == EPERM; }
bool isFull(int e) { return e == ENOSPC || e == EDQUOT; }

struct Choice {
    long code;
    const char* variant;
};

// The same errno gives different codes for different operations: ENOENT becomes
// NSFileReadNoSuchFileError for a read but NSFileNoSuchFileError for a write. An errno without a
// line of its own ends in the operation's unknown code.
Choice choose(FileOperation operation, int e) {
    switch (operation) {
        case FileOperation::read:
        case FileOperation::listFolder:
            if (isMissing(e))
                return {NSFileReadNoSuchFileError, operation == FileOperation::listFolder ? "Folder" : ""};
            if (isDenied(e)) return {NSFileReadNoPermissionError, ""};
            if (e == ENAMETOOLONG) return {NSFileReadInvalidFileNameError, ""};
            if (e == EFBIG || e == EOVERFLOW) return {NSFileReadTooLargeError, ""};
            return {NSFileReadUnknownError, ""};
        case FileOperation::write:
        case FileOperation::modify:
            // Creating an item reports ENOENT when the folder meant to hold it is missing, hence
            // "Folder"; for modify it is the item itself that is missing.
            if (isMissing(e)) return {NSFileNoSuchFileError, operation == FileOperation::write ? "Folder" : ""};
            if (isDenied(e)) return {NSFileWriteNoPermissionError, ""};
            if (e == EEXIST) return {NSFileWriteFileExistsError, ""};
            if (isFull(e)) return {NSFileWriteOutOfSpaceError, ""};
            if (e == EROFS) return {NSFileWriteVolumeReadOnlyError, ""};
            if (e == ENAMETOOLONG) return {NSFileWriteInvalidFileNameError, ""};
            return {NSFileWriteUnknownError, ""};
        case FileOperation::remove:
            if (isMissing(e)) return {NSFileNoSuchFileError, "Remove"};
            if (isDenied(e)) return {NSFileWriteNoPermissionError, "Remove"};
            if (e == EROFS) return {NSFileWriteVolumeReadOnlyError, ""};
            return {NSFileWriteUnknownError, "Remove"};
        case FileOperation::move:
        case FileOperation::copy: {
            const char* variant = operation == FileOperation::move ? "Move" : "Copy";
            if (isMissing(e)) return {NSFileNoSuchFileError, variant};
            if (isDenied(e)) return {NSFileWriteNoPermissionError, variant};
            // A rename onto a folder that still has entries may report ENOTEMPTY instead of
            // EEXIST; both mean the destination is taken.
            if (e == EEXIST || e == ENOTEMPTY) return {NSFileWriteFileExistsError, variant};
            if (isFull(e)) return {NSFileWriteOutOfSpaceError, variant};
            if (e == EROFS) return {NSFileWriteVolumeReadOnlyError, ""};
            return {NSFileWriteUnknownError, variant};
        }
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return {NSFileWriteUnknownError, ""};
}

}  // namespace

NSErrorPtr posixError(int e) { return NSError::errorWithDomain(NSPOSIXErrorDomain, e); }

NSErrorPtr fileError(FileOperation operation, int e, const std::string& path, const std::string& destination) {
    Choice choice = choose(operation, e);
    AnyDictionary info;
    info[NSFilePathErrorKey] = path;
    info[NSUnderlyingErrorKey] = posixError(e);
    // An empty variant leaves the key out. The pointer is read here without a check, so choose
    // must return "" and not null.
    if (*choice.variant) info[NSUserStringVariantErrorKey] = AnyArray{choice.variant};
    if (operation == FileOperation::move || operation == FileOperation::copy) {
        info[NSDestinationFilePathErrorKey] = destination;
        if (operation == FileOperation::copy) info[NSSourceFilePathErrorKey] = path;
    }
    return NSError::errorWithDomain(NSCocoaErrorDomain, choice.code, std::move(info));
}
