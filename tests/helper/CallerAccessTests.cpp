// The table of the calls each signed program is served.

#include <gtest/gtest.h>

#include <algorithm>

#include "helper/CallerAccess.h"
#include "helper/XPCProtocol.h"

namespace {

// Checks that an XPC caller is offered just the calls listed for its signing identifier. Each test
// asks the agent for the interface that goes with an identifier and compares the selectors of its
// protocol, order included, with the expected list; an unlisted identifier must yield no interface
// at all.
std::vector<std::string> selectorsOf(const std::shared_ptr<NSXPCInterface>& interface) {
    std::vector<std::string> selectors;
    for (const auto& method : interface->protocol().methods) selectors.push_back(method.selector);
    return selectors;
}

TEST(CallerAccess, TheMenuGetsTheVersionAndTheCleanerTheWholeProtocol) {
    auto menu = agent::interfaceServedTo("com.Quarnix.VelmoraMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(selectorsOf(menu), std::vector<std::string>{"startWithReply:"});
    EXPECT_TRUE(menu->method("startWithReply:") && menu->method("startWithReply:")->invoke);
    EXPECT_EQ(menu->method("removeWithFilePath:completion:"), nullptr);

    auto cleaner = agent::interfaceServedTo("com.Quarnix.VelmoraOffline");
    ASSERT_TRUE(cleaner);
    std::vector<std::string> all(std::begin(XPCProtocol::selectors), std::end(XPCProtocol::selectors));
    EXPECT_EQ(selectorsOf(cleaner), all);
}

TEST(CallerAccess, AnIdentityNotInTheTableIsServedNothing) {
    // The last two differ from the menu's identifier by one trailing space and by case alone, so a
    // lookup that trimmed or folded case would fail here.
    for (const char* identifier : {"", "com.Quarnix.Velmora.Agent", "com.Quarnix.VelmoraMenu ", "com.quarnix.velmoramenu"}) {
        EXPECT_FALSE(agent::callsServedTo(identifier)) << identifier;
        EXPECT_FALSE(agent::interfaceServedTo(identifier)) << identifier;
    }
}

}  // namespace
