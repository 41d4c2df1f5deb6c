#pragma once
// Reading and writing NSData from and to files: the platform's
// dataWithContentsOfFile and writeToFile:atomically:, as free functions with
// the data first.

#include <optional>
#include <string>
#include <sys/types.h>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

namespace NSDataFile {

// The whole file, following links; none (and an error) when it cannot be
// read.
std::optional<NSData> dataWithContentsOfFile(const std::string& path, NSErrorPtr* error = nullptr);
// File URLs only; other schemes fail with NSFileReadUnsupportedSchemeError.
std::optional<NSData> dataWithContentsOfURL(const NSURLPtr& url, NSErrorPtr* error = nullptr);

// Atomically: the bytes go to a new file beside the target, reach the disk,
// and the new file is renamed over the target, so readers see the old or the
// new file whole. An existing file's permissions are kept; a new file gets
// 0666 less the umask. A link at the path is replaced, not written through.
// Otherwise the file is truncated and written in place.
bool writeToFile(const NSData& data, const std::string& path, bool atomically, NSErrorPtr* error = nullptr);
// Atomically, as above, and the new file gets exactly `mode` (umask aside).
bool writeToFileWithMode(const NSData& data, const std::string& path, mode_t mode, NSErrorPtr* error = nullptr);
bool writeToURL(const NSData& data, const NSURLPtr& url, bool atomically, NSErrorPtr* error = nullptr);

}  // namespace NSDataFile
