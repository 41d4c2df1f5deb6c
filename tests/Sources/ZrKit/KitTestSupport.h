#pragma once
// Helpers of the kit's tests: the emulated macOS version for one scope.

#include <optional>

#include "Foundation/NSProcessInfo.h"
#include "Support/TestSupport.h"

namespace zrtest {

class ScopedMacOSVersion {
public:
    explicit ScopedMacOSVersion(const char* version) {
        env_.emplace("ZR_MACOS_VERSION", version);
        NSProcessInfo::reloadSettingsForTesting();
    }
    ~ScopedMacOSVersion() {
        env_.reset();  // the old value must be back before the settings are read again
        NSProcessInfo::reloadSettingsForTesting();
    }

private:
    std::optional<ScopedEnv> env_;
};

}  // namespace zrtest
