#pragma once
// Helpers of the kit's service tests: captured log lines and a platform tools
// folder of fake tools for one scope.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSProcessInfo.h"
#include "Support/TestSupport.h"
#include "ZrKit/ZrLog.h"
#include "ZrKit/ZrLogOutput.h"

namespace zrtest {

// Switches logging on and records every line written, for the scope.
class CapturedLog {
public:
    CapturedLog() {
        Zr_LOG_RELEASE = true;
        Zr_LOG_MORE = false;
        zr::detail::setUnifiedLogSinkForTesting([this](const ZrUnifiedLogRecord& record) {
            std::lock_guard lock(mutex_);
            messages_.push_back(record.message);
        });
    }
    ~CapturedLog() {
        zr::detail::setUnifiedLogSinkForTesting(nullptr);
        Zr_LOG_RELEASE = false;
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// One of the platform's settings (ZR_PLATFORM_ROOT, ZR_PLATFORM_TOOLS, ...)
// for the scope.
class ScopedPlatformSetting {
public:
    ScopedPlatformSetting(const char* variable, const std::string& value) {
        env_.emplace(variable, value.c_str());
        NSProcessInfo::reloadSettingsForTesting();
    }
    ~ScopedPlatformSetting() {
        env_.reset();  // the old value must be back before the settings are read again
        NSProcessInfo::reloadSettingsForTesting();
    }

private:
    std::optional<ScopedEnv> env_;
};

// A fresh platform tools folder for the scope; fake tools are shell scripts.
class ScopedToolsFolder {
public:
    // Writes the tool `name` running `script` under /bin/sh.
    void addTool(const std::string& name, const std::string& script) {
        ASSERT_TRUE(writeFile(dir_ / name, "#!/bin/sh\n" + script + "\n", 0755));
    }
    std::string path(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    ScopedPlatformSetting setting_{"ZR_PLATFORM_TOOLS", dir_.path()};
};

}  // namespace zrtest
