#pragma once
// Turning a system error number into the Cocoa file error that the platform
// reports for the operation (private to the Foundation stand-in).

#include <string>

#include "Foundation/NSError.h"

enum class FileOperation {
    read,          // opening or reading an item
    listFolder,    // reading a folder's entries
    write,         // creating or writing an item
    modify,        // changing an existing item's attributes
    remove,
    move,
    copy,
};

// NSCocoaErrorDomain error with NSFilePathErrorKey = path, the wording
// variant of the operation and the POSIX error under NSUnderlyingErrorKey;
// moves and copies also carry the destination.
NSErrorPtr fileError(FileOperation operation, int posixError, const std::string& path,
                     const std::string& destination = {});
NSErrorPtr posixError(int posixError);
