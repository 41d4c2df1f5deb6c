#pragma once
// Helpers of the file tests: building small trees and running a check as an
// unprivileged user, so that permission failures show also when the tests
// run as root.

#include <functional>
#include <string>

#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"

namespace filestest {

inline const auto& fm() { return NSFileManager::defaultManager(); }

// Runs `body` as the user "nobody" in a child process when the tests run as
// root, else directly. The body returns "" on success or what went wrong.
std::string runUnprivileged(const std::function<std::string()>& body);

// Makes `path` a folder everyone may write (so that the unprivileged child
// can work in it).
void openUp(const std::string& path);

bool makeFolder(const std::string& path, int mode = 0755);
bool makeLink(const std::string& target, const std::string& path);
bool exists(const std::string& path);  // without following a final link
int modeOf(const std::string& path);   // permission bits, -1 when missing

// The code of the POSIX error under the error's underlying-error key, or 0.
long underlyingCode(const NSErrorPtr& error);

}  // namespace filestest
