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

// A fresh platform tools folder for the scope; fake tools are shell scripts.
class ScopedToolsFolder {
public:
    ScopedToolsFolder() {
        env_.emplace("ZR_PLATFORM_TOOLS", dir_.path().c_str());
        NSProcessInfo::reloadSettingsForTesting();
    }
    ~ScopedToolsFolder() {
        env_.reset();
        NSProcessInfo::reloadSettingsForTesting();
    }
    // Writes the tool `name` running `script` under /bin/sh.
    void addTool(const std::string& name, const std::string& script) {
        ASSERT_TRUE(writeFile(dir_ / name, "#!/bin/sh\n" + script + "\n", 0755));
    }
    std::string path(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    std::optional<ScopedEnv> env_;
};

}  // namespace zrtest
