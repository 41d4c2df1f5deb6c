// The helper program against paths and names that a caller shapes: links
// swapped while the helper works, and texts holding a NUL character, which
// a system call would cut short. The bait lies in a folder only root can
// enter; whatever appears there or goes from there got through.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "AgentProgramSupport.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

using namespace agenttest;
using namespace std::string_literals;

class PathAttack : public AgentProgram {
protected:
    void SetUp() override {
        AgentProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(::mkdir(vault_.c_str(), 0700), 0);
    }

    std::vector<std::string> vaultEntries() const {
        std::vector<std::string> names;
        if (DIR* listing = ::opendir(vault_.c_str())) {
            while (dirent* entry = ::readdir(listing)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(listing);
        }
        return names;
    }

    const std::string vault_ = keys_ / "vault";
};

// Swaps two names back and forth for as long as it lives, as fast as the
// kernel allows: each look at either name finds one of the two links.
class ExchangeLoop {
public:
    ExchangeLoop(std::string first, std::string second)
        : first_(std::move(first)), second_(std::move(second)), thread_([this] { run(); }) {}
    ~ExchangeLoop() {
        stop_ = true;
        thread_.join();
    }
    long exchanges() const { return exchanges_; }

private:
    void run() {
        while (!stop_)
            if (::renameat2(AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), RENAME_EXCHANGE) == 0) ++exchanges_;
    }

    std::string first_, second_;
    std::atomic<bool> stop_{false};
    std::atomic<long> exchanges_{0};
    std::thread thread_;
};

TEST_F(PathAttack, ThinningNeverCarriesAFileAcrossALinkSwappedIn) {
    // lipo as a shell script: slow to start, so the name it would be given
    // has every chance to lead elsewhere by the time it reads.
    tools_.add("lipo", "cp \"$3\" \"$5\" && echo ' thin' >> \"$5\"");
    const std::string own = keys_ / "own", thin = keys_ / "thin";
    ASSERT_TRUE(zrtest::writeFile(own + "/Program", "universal with the user's payload", 0644));
    ASSERT_TRUE(zrtest::writeFile(vault_ + "/Program", "root's secret", 0600));
    ASSERT_EQ(::mkdir(thin.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(vault_.c_str(), (thin + "/L").c_str()), 0);
    ASSERT_EQ(::symlink(own.c_str(), (thin + "/M").c_str()), 0);
    const std::string caller = client("thinner");
    ExchangeLoop exchanging(thin + "/L", thin + "/M");
    for (int round = 0; round < 12; ++round) {
        call(caller, {"thin", thin + "/L/Program"});
        // Neither the user's payload into root's folder nor root's file
        // into the user's, whichever way the links stood.
        ASSERT_EQ(vaultEntries(), std::vector<std::string>{"Program"}) << "round " << round;
        ASSERT_EQ(zrtest::readFile(vault_ + "/Program").find("payload"), std::string::npos) << "round " << round;
        ASSERT_EQ(zrtest::readFile(own + "/Program").find("secret"), std::string::npos) << "round " << round;
    }
    EXPECT_GT(exchanging.exchanges(), 0);
}

TEST_F(PathAttack, TextsHoldingANulAreRefused) {
    tools_.add("launchctl");
    tools_.add("networksetup");
    const std::string daemon = root_ / "/Library/LaunchDaemons/com.example.job.plist";
    ASSERT_TRUE(zrtest::writeFile(daemon, "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.job</string>"
                                          "</dict></plist>"));
    // A user's agent whose label holds a NUL: a binary list can carry one.
    const std::string agent = keys_ / "agent.plist";
    auto list = NSPropertyListSerialization::dataWithPropertyList(
        Any(AnyDictionary{{"Label", Any("com.example.agent\0.keep"s)}}), NSPropertyListBinaryFormat_v1_0);
    ASSERT_TRUE(list && zrtest::writeFile(agent, list->string()));
    const std::string victim = vault_ + "/nulvictim", job = vault_ + "/job.plist";
    ASSERT_TRUE(zrtest::writeFile(victim, "root's"));
    ASSERT_TRUE(zrtest::writeFile(job, "root's"));
    // The client sends each backslash-zero as a NUL; the kernel would see
    // only what comes before it.
    struct Case {
        std::vector<std::string> arguments;
        std::string reply;  // the whole line, or its start when it ends with "("
    } cases[] = {
        {{"remove", victim + "\\0.keep"}, "removed false failed("},
        {{"setService", daemon + "\\0.keep", "true"}, "bool false"},
        {{"setService", agent, "true"}, "bool false"},
        // Success whatever its steps did, as for any path.
        {{"removeService", job + "\\0.keep", "/Applications/Tool.app\\0x"}, "bool true"},
        {{"forgetWifi", "Home\\0Work"}, "forgotten"},
    };
    const std::string caller = client("offline");
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "--nul");
        std::string reply = call(caller, arguments);
        if (c.reply.ends_with("(")) {
            EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << c.arguments[0] << ": " << reply;
        } else {
            EXPECT_EQ(reply, c.reply) << c.arguments[0];
        }
    }
    EXPECT_TRUE(agenttest::exists(victim));
    EXPECT_TRUE(agenttest::exists(job));
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{}) << "no tool is run with a text cut short";
}

}  // namespace
