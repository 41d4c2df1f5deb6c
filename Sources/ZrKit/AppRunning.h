#pragma once
// Whether an application runs, by its bundle identifier.

#include <string>

namespace zr {
// True when the shared workspace lists at least one running application
// with exactly this bundle identifier.
bool isAppRunning(const std::string& bundleIdentifier);
}  // namespace zr
