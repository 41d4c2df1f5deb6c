// The version operation and the deletion front end of the service object.

#include <gtest/gtest.h>

#include "HelperTestSupport.h"
#include "helper/AgentPaths.h"
#include "helper/XPCService.h"

namespace {

using Version = std::pair<std::optional<std::string>, std::optional<std::string>>;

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
    std::vector<std::string> asked;
    std::optional<AnyDictionary> info;
    XPCService::setInfoDictionaryReader([&](const NSURLPtr& url) {
        asked.push_back(url->path());
        return info;
    });
    EXPECT_EQ(version(), Version());
    info = AnyDictionary{{"CFBundleShortVersionString", Any("1.0.0")}, {"CFBundleVersion", Any("2026110801")}};
    EXPECT_EQ(version(), Version("1.0.0", "2026110801"));
    info = AnyDictionary{{"CFBundleShortVersionString", Any(1)}, {"CFBundleVersion", Any("7")}};
    EXPECT_EQ(version(), Version(std::nullopt, "7"));
    EXPECT_EQ(asked, std::vector<std::string>(3, root / agent::kInstalledExecutable));

    XPCService::setInfoDictionaryReader(nullptr);
    EXPECT_EQ(version(), Version());
}

TEST(ServiceRemove, StandardisesThePathAndRepliesWithTheOutcome) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "folder/file", "x"));
    struct Case {
        std::string path;
        bool success;
        std::string message;
    };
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
            if (c.success) EXPECT_EQ(message, c.message) << c.path;
            else EXPECT_EQ(message.rfind("failed(NSCocoaErrorDomain:", 0), 0u) << message;
        });
        EXPECT_EQ(calls, 1);
    }
    EXPECT_TRUE(agenttest::exists(dir / "folder"));
}

}  // namespace
