#pragma once
// A private home for each test (defaults, bookmark key), the module bundle
// from the build tree, standard output captured, and the chooser hook
// answering the panels with a chosen item or a cancel.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AppKit/FileChooserPortal.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/TestSupport.h"
#include "Sources/ZrKit/KitTestSupport.h"

namespace zrtest {

class FileAccessTest : public ::testing::Test {
protected:
    FileAccessTest() { NSUserDefaults::resetStandardUserDefaults(); }
    ~FileAccessTest() override {
        FileChooserPortal::setAnswerHook(nullptr);
        std::cout.rdbuf(old_);
        NSUserDefaults::resetStandardUserDefaults();
    }

    // Every later panel answers with `path` chosen (none: cancelled).
    void answerWith(std::optional<std::string> path) {
        FileChooserPortal::setAnswerHook([this, path](const FileChooserRequest& request) {
            requests.push_back(request);
            FileChooserAnswer answer;
            answer.result = path ? FileChooserAnswer::Result::chosen : FileChooserAnswer::Result::cancelled;
            if (path) answer.urls.push_back(NSURL::fileURLWithPath(*path));
            return answer;
        });
    }
    std::string output() const { return out_.str(); }
    std::vector<FileChooserRequest> requests;
    TempDir dir;

private:
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    ScopedEnv home_{"HOME", (dir / "home").c_str()};
    ScopedEnv lang_{"LANG", "en_US.UTF-8"};
    ScopedEnv resources_{"ZR_RESOURCE_PATH", (binaryDir() + "/bin").c_str()};
    std::ostringstream out_;
    std::streambuf* old_ = std::cout.rdbuf(out_.rdbuf());
};

}  // namespace zrtest
