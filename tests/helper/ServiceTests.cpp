// The version operation and the deletion front end of the service object.

#include <gtest/gtest.h>

#include "HelperTestSupport.h"
#include "helper/AgentPaths.h"
#include "helper/XPCService.h"

namespace {

using Version = std::pair<std::optional<std::string>, std::optional<std::string>>;

// Asks a newly created service for its version and returns the pair its reply block received. The
// block writes into locals, and they are read as soon as startWithReply returns, so the reply has
// to run once, inside that call.
Version version() {
    int calls = 0;
    Version result;
    XPCService::create()->startWithReply([&](const auto& shortVersion, const auto& build) {
        ++calls;
        result = {shortVersion, build};
    });
    EXPECT_EQ(calls, 1);
    return result;
}

TEST(ServiceVersion, DescribesTheInstalledExecutable) {
    agenttest::ScopedRoot root;
    const std::string installed = root / agent::kInstalledExecutable;
    // Version() is a pair of two empty optionals, so the service has to answer with no values
    // here, not with empty strings.
    EXPECT_EQ(version(), Version()) << "nothing installed";
    ASSERT_TRUE(zrtest::writeFile(installed, "#!/bin/sh\n", 0755));
    EXPECT_EQ(version(), Version()) << "no embedded information";
    // The helper as the build makes it.
    ASSERT_TRUE(zrtest::writeFile(installed, zrtest::readFile(ZR_AGENT_PROGRAM), 0755));
    EXPECT_EQ(version(), Version("1.0.0", "2026110801"));
}

TEST(ServiceRemove, StandardisesThePathAndRepliesWithTheOutcome) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "folder/file", "x"));
    struct Case {
        std::string path;
        bool success;
        std::string message;
    };
    // The order matters: the first path reduces to folder/file and removes it, so the second,
    // which names the same file, finds nothing and still counts as a success.
    const Case cases[] = {
        {dir / "folder/./file/", true, "removed"},
        {dir / "folder/../folder/file", true, "not found"},
        {"/", false, ""},
    };
    for (const auto& c : cases) {
        int calls = 0;
        XPCService::create()->removeWithFilePath(c.path, [&](bool success, const std::string& message) {
            ++calls;
            EXPECT_EQ(success, c.success) << c.path;
            // A failure's text is only compared up to the error domain, so the code and
            // description may vary.
            if (c.success) EXPECT_EQ(message, c.message) << c.path;
            else EXPECT_EQ(message.rfind("failed(NSCocoaErrorDomain:", 0), 0u) << message;
        });
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(agenttest::exists(dir / "folder"));
}

}  // namespace
