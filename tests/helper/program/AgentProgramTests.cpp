// The helper program end to end: the built executable, installed under a
// temporary platform root and started there, serving signed test clients
// over its real socket, with fake tools where its operations run system
// tools.

#include "AgentProgramSupport.h"

namespace {

using namespace agenttest;

TEST_F(AgentProgram, AnAdmittedClientReachesAllTwelveOperations) {
    // killall is the machine's own; it finds no process of that name.
    for (const char* tool : {"launchctl", "mdutil", "networksetup", "sfltool"}) tools_.add(tool);
    std::string caller = client("offline");
    ASSERT_TRUE(zrtest::writeFile(root_ / "/Library/Caches/com.apple.iconservices.store/a", "12345"));
    ASSERT_TRUE(zrtest::writeFile(keys_ / "doomed/file", "x"));
    std::string daemon = root_ / "/Library/LaunchDaemons/com.example.job.plist";
    ASSERT_TRUE(zrtest::writeFile(daemon, "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.job</string>"
                                          "</dict></plist>"));
    std::string gone = keys_ / "gone.plist";
    ASSERT_TRUE(zrtest::writeFile(gone, "x"));

    struct Case {
        std::vector<std::string> arguments;
        std::string reply;
    } cases[] = {
        {{"start"}, "version 1.0.0 2026110801"},
        {{"remove", keys_ / "doomed/./"}, "removed true removed"},
        {{"scanCache"}, "records 1 {path=" + (root_ / "/Library/Caches/com.apple.iconservices.store") + ";size=5;}"},
        {{"spotlight"}, "bool true"},
        {{"setService", daemon, "true"}, "bool true"},
        {{"removeService", gone, "/Applications/-Tool.app"}, "bool true"},
        {{"wifi"}, "records 0"},
        {{"forgetWifi", "Home"}, "forgotten"},
        {{"pids", "com.example.none"}, "pids"},
        {{"thin", keys_ / "missing"}, "bool false"},
        {{"loginItems"}, "records 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(caller, c.arguments), c.reply) << c.arguments[0];
    EXPECT_FALSE(agenttest::exists(keys_ / "doomed"));
    EXPECT_FALSE(agenttest::exists(gone));
    EXPECT_EQ(tools_.calls(), (std::vector<std::string>{
                                  "mdutil [-E] [/]",
                                  "launchctl [load] [-w] [" + daemon + "]",
                                  "launchctl [unload] [-w] [" + gone + "]",
                                  "networksetup [-removepreferredwirelessnetwork] [en0] [Home]",
                                  "sfltool [dumpbtm]",
                              }));

    // The twelfth: it answers first, deletes both installed files and ends
    // the helper, which stops its own job on the way out.
    EXPECT_EQ(call(caller, {"uninstall"}), "uninstalling");
    int status = helper_->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(agenttest::exists(executable_));
    EXPECT_FALSE(agenttest::exists(job_));
    EXPECT_EQ(tools_.calls().back(), "launchctl [bootout] [system] [com.Quarnix.Velmora.Agent]");
}

class CallerCheck : public AgentProgram, public ::testing::WithParamInterface<const char*> {
protected:
    std::string systemVersion() const override { return GetParam(); }
};

TEST_P(CallerCheck, AdmitsTheMenuProgramToo) {
    EXPECT_EQ(call(client("menu", "anchor.key", "com.Quarnix.VelmoraMenu"), {"start"}), "version 1.0.0 2026110801");
}

TEST_P(CallerCheck, RefusesCallersThatDoNotSatisfyTheRequirement) {
    std::string modified = client("modified");
    auto image = readBytes(modified);
    auto comment = findElfSection(image, ".comment");
    ASSERT_TRUE(comment && comment->size > 0);
    image[comment->offset] ^= 0x20;
    ASSERT_TRUE(writeProgram(modified, image));
    struct Case {
        const char* name;
        std::string program;
    } cases[] = {
        {"unsigned", client("unsigned", "")},
        {"wrong identifier", client("wrong-id", "anchor.key", "com.Quarnix.Other")},
        {"wrong team", client("wrong-team", "anchor.key", "com.Quarnix.VelmoraOffline", "AAAAAAAAAA")},
        {"signed by another key", client("other-key", "other.key")},
        {"modified after signing", modified},
    };
    for (const auto& c : cases) {
        std::string outcome = call(c.program, {"remove", keys_ / "kept"});
        EXPECT_EQ(outcome.rfind("error ", 0), 0u) << c.name << ": " << outcome;
    }
    // Refusals leave the helper serving.
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

INSTANTIATE_TEST_SUITE_P(Systems, CallerCheck, ::testing::Values("26.0.0", "12.7.0"));

TEST(CallerRequirement, NamesBothClientsSignedByTheAnchor) {
    EXPECT_EQ(AgentDelegate::callerRequirement(),
              "(anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = "
              "\"K5W2N8R1T6\") or (anchor apple generic and identifier \"com.Quarnix.VelmoraMenu\")");
}

}  // namespace
