// The helper serves nobody while a user holds its group other than through
// a set-group-id exec: such a user's processes carry the group already, and
// the kernel lets a set-group-id exec keep it under their own tracer. It
// says so on its standard error, once.
//
// The helper runs in a mount namespace of its own, with group and user
// databases that list the test group, so that no system file changes.

#include "AgentProgramSupport.h"

namespace {

using namespace agenttest;

enum class Holder { nobody, member, primaryGroup };

constexpr const char* kHolderName = "velmoraholder";

class GroupHolders : public AgentProgram, public ::testing::WithParamInterface<Holder> {
protected:
    std::pair<std::string, std::vector<std::string>> helperCommand() const override {
        std::string group = zrtest::readFile("/etc/group");
        std::string users = zrtest::readFile("/etc/passwd");
        std::string id = std::to_string(kAgentTestGroup);
        group += "velmoratest:x:" + id + ":" + (GetParam() == Holder::member ? kHolderName : "") + "\n";
        if (GetParam() == Holder::primaryGroup)
            users += std::string(kHolderName) + ":x:47392:" + id + "::/nonexistent:/usr/sbin/nologin\n";
        EXPECT_TRUE(zrtest::writeFile(keys_ / "group", group));
        EXPECT_TRUE(zrtest::writeFile(keys_ / "passwd", users));
        return {"/usr/bin/unshare",
                {"--mount", "/bin/sh", "-c",
                 "mount --bind \"$1\" /etc/group && mount --bind \"$2\" /etc/passwd && exec \"$3\" 2>\"$4\"", "sh",
                 keys_ / "group", keys_ / "passwd", executable_, errors()}};
    }
    std::string errors() const { return keys_ / "helper-errors"; }
};

TEST_P(GroupHolders, NobodyIsServedWhileAUserHoldsTheGroup) {
    std::string program = client("cleaner");
    bool held = GetParam() != Holder::nobody;
    for (int i = 0; i < 3; ++i) {
        std::string outcome = call(program, {"start"});
        if (held)
            EXPECT_EQ(outcome.rfind("error ", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, "version 1.0.0 2026110801");
    }
    // Said once, naming the user, however many callers came.
    std::string said = zrtest::readFile(errors());
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = said.find(kHolderName, at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, held ? 1u : 0u) << said;
}

INSTANTIATE_TEST_SUITE_P(Holders, GroupHolders, ::testing::Values(Holder::nobody, Holder::member, Holder::primaryGroup));

}  // namespace
