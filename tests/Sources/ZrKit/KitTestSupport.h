#pragma once
// Helpers of the kit's tests: the emulated macOS version for one scope.

#include "Support/TestSupport.h"
#include "ZrKit/SystemVersionCheck.h"

namespace zrtest {

class ScopedMacOSVersion {
public:
    explicit ScopedMacOSVersion(const char* version) : env_("ZR_MACOS_VERSION", version) {
        zr::detail::reloadSystemVersionForTesting();
    }
    ~ScopedMacOSVersion() { zr::detail::reloadSystemVersionForTesting(); }

private:
    ScopedEnv env_;
};

}  // namespace zrtest
