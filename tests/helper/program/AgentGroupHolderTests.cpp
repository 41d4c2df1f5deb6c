// The helper serves nobody while a user holds its group other than through
// a set-group-id exec: such a user's processes carry the group already, and
// the kernel lets a set-group-id exec keep it under their own tracer. Nor
// while the group or user database cannot be read: who holds the group is
// then unknown. It says so on its standard error, once.
//
// The helper runs in a mount namespace of its own, with group and user
// databases that list the test group, so that no system file changes.

#include <fcntl.h>

#include "AgentProgramSupport.h"

namespace {

using namespace agenttest;

enum class Holder { nobody, member, primaryGroup, groupsUnreadable, usersUnreadable };

constexpr const char* kHolderName = "velmoraholder";
// A file that root cannot read either (a write-only setting of the kernel),
// to stand in for a database that cannot be read.
constexpr const char* kUnreadable = "/proc/sys/net/ipv4/route/flush";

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
        // The local files alone, so that no other source answers for them.
        EXPECT_TRUE(zrtest::writeFile(keys_ / "nsswitch.conf", "passwd: files\ngroup: files\n"));
        std::string groupFile = GetParam() == Holder::groupsUnreadable ? kUnreadable : keys_ / "group";
        std::string userFile = GetParam() == Holder::usersUnreadable ? kUnreadable : keys_ / "passwd";
        return {"/usr/bin/unshare",
                {"--mount", "/bin/sh", "-c",
                 "mount --bind \"$1\" /etc/group && mount --bind \"$2\" /etc/passwd && "
                 "mount --bind \"$3\" /etc/nsswitch.conf && exec \"$4\" 2>\"$5\"",
                 "sh", groupFile, userFile, keys_ / "nsswitch.conf", executable_, errors()}};
    }
    std::string errors() const { return keys_ / "helper-errors"; }
};

TEST_P(GroupHolders, NobodyIsServedWhileAUserHoldsTheGroupOrThatCannotBeLookedUp) {
    if (GetParam() == Holder::groupsUnreadable || GetParam() == Holder::usersUnreadable) {
        int fd = ::open(kUnreadable, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        ASSERT_LT(fd, 0) << kUnreadable << " is readable";
    }
    std::string program = client("cleaner");
    bool held = GetParam() != Holder::nobody;
    for (int i = 0; i < 3; ++i) {
        std::string outcome = call(program, {"start"});
        if (held)
            EXPECT_EQ(outcome.rfind("error ", 0), 0u) << outcome;
        else
            EXPECT_EQ(outcome, "version 1.0.0 2026110801");
    }
    // Said once, naming the user or the lookup that failed, however many
    // callers came.
    std::string said = zrtest::readFile(errors());
    const std::string reason = GetParam() == Holder::member || GetParam() == Holder::primaryGroup
                                   ? kHolderName
                                   : "无法查明谁属于用户组";
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = said.find(reason, at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, held ? 1u : 0u) << said;
    if (!held) {
        EXPECT_EQ(said.find("无法查明谁属于用户组"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, GroupHolders,
                         ::testing::Values(Holder::nobody, Holder::member, Holder::primaryGroup,
                                           Holder::groupsUnreadable, Holder::usersUnreadable));

}  // namespace
