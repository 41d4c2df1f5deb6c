// Removing the installed helper on request: the reply comes first, the files
// go before the job is stopped, and only then does the process end.

#include <gtest/gtest.h>

#include "HelperTestSupport.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"
#include "helper/XPCService.h"

namespace {

using agenttest::exists;

class Uninstall : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts the exit instead of ending the test process. The hook holds this fixture's
        // address, so TearDown has to take it out again.
        agent::detail::setProcessExitForTesting([this] { ++exits_; });
        // The stand-in of launchctl notes whether the executable was still there.
        tools_.add("launchctl", "[ -e '" + executable_ + "' ] && s=present || s=absent; echo \"executable $s\" >> '" +
                                    tools_.recordFile() + "'");
    }
    void TearDown() override { agent::detail::setProcessExitForTesting(nullptr); }

    void install(bool executable, bool job) {
        if (executable) {
            ASSERT_TRUE(zrtest::writeFile(executable_, "binary", 0755));
        }
        if (job) {
            ASSERT_TRUE(zrtest::writeFile(job_, "<plist/>"));
        }
    }

    agenttest::ScopedRoot root_;
    agenttest::FakeTools tools_;
    // Both paths are built from root_, which therefore has to be declared before them.
    const std::string executable_ = root_ / agent::kInstalledExecutable;
    const std::string job_ = root_ / agent::kInstalledJob;
    int exits_ = 0;
};

TEST_F(Uninstall, RepliesFirstThenDeletesThenStopsItsJobAndEnds) {
    install(true, true);
    int replies = 0;
    AppManager::shared()->uninstall([&] {
        ++replies;
        EXPECT_TRUE(exists(executable_) && exists(job_)) << "answered before anything is removed";
        EXPECT_EQ(exits_, 0);
    });
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(exists(executable_));
    EXPECT_FALSE(exists(job_));
    EXPECT_EQ(tools_.calls(),
              (std::vector<std::string>{"launchctl [bootout] [system] [com.Quarnix.Velmora.Agent]", "executable absent"}));
    EXPECT_EQ(exits_, 1);
}

TEST_F(Uninstall, TheServiceOperationRunsTheSameSteps) {
    install(true, true);
    int replies = 0;
    XPCService::create()->uninstallWithReply([&] {
        ++replies;
        EXPECT_TRUE(exists(executable_));
    });
    EXPECT_EQ(replies, 1);
    EXPECT_FALSE(exists(job_));
    EXPECT_EQ(exits_, 1);
}

TEST_F(Uninstall, AFailedDeletionLogsAndKeepsTheHelperRunning) {
    struct Case {
        bool executable, job;
    };
    // The first case has no executable, so the first deletion fails and the job file stays. The
    // second has no job file, so the executable goes and the next deletion fails.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        install(c.executable, c.job);
        zrtest::CapturedLog log;
        int replies = 0;
        AppManager::shared()->uninstall([&] { ++replies; });
        EXPECT_EQ(replies, 1);
        EXPECT_FALSE(exists(executable_));
        EXPECT_EQ(exists(job_), !c.executable) << "the job file goes only after the executable";
        auto lines = log.messages();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("❌ XPC uninstall 删除配置文件 失败: ", 0), 0u) << lines[0];
        // Either failure ends the sequence before launchctl is called and before the process exit.
        EXPECT_TRUE(tools_.calls().empty());
        EXPECT_EQ(exits_, 0);
        // install() only adds files, so the job file left by the first case would otherwise still
        // be there in the second.
        std::remove(job_.c_str());
    }
}

}  // namespace
