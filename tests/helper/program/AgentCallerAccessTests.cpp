// Each signed program the helper serves gets only the calls it needs: the
// menu-bar program asks the version, and any other call on its connection
// ends that connection unserved; the main cleaner application keeps the
// whole protocol. Both are run by the attacker, as any user may run them.

#include "AgentAttackSupport.h"

namespace {

using namespace agenttest;

TEST_P(Attack, TheMenusIdentityIsServedTheVersionAndNothingElse) {
    std::string menu = client("menu identity", "anchor.key", kMenuIdentity);
    std::string target = bait("asked by the menu");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"remove", {"remove", target}},
        {"uninstall", {"uninstall"}},
        {"thin", {"thin", target}},
    };
    for (const auto& c : cases) {
        AttackerProcess caller(menu, c.arguments, {}, {});
        // Ended by the helper before any reply.
        EXPECT_EQ(caller.readLine(), "error 4097") << c.name;
        EXPECT_TRUE(exists(target)) << c.name;
        EXPECT_EQ(zrtest::readFile(target), "root's") << c.name;
    }
    AttackerProcess version(menu, {"start"}, {}, {});
    EXPECT_EQ(version.readLine(), "version 1.0.0 2026110801");
    // Still installed and serving: the uninstall did nothing.
    expectStillServing();

    std::string cleaner = client("cleaner identity", "anchor.key", kCleanerIdentity);
    AttackerProcess removal(cleaner, {"remove", target}, {}, {});
    expectRemoval(removal.readLine(), target, true, "the cleaner");
}

}  // namespace
