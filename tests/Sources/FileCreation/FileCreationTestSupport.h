#pragma once
// Small checks of what the file-creation tests leave on disk, and the data
// and locations they pass in.

#include <sys/stat.h>

#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"

namespace filecreationtest {

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}
inline bool isFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
inline bool isFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
inline NSData bytes(const std::string& text) { return NSData(text.data(), text.size()); }
inline NSURLPtr fileURL(const std::string& path) { return NSURL::fileURLWithPath(path, false); }

}  // namespace filecreationtest
