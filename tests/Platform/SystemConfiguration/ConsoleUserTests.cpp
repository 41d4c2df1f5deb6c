// The console user from logind's seat and session files.

#include <gtest/gtest.h>
#include <memory>

#include "Foundation/PlatformSettings.h"
#include "Support/TestSupport.h"
#include "SystemConfiguration/ConsoleSession.h"
#include "SystemConfiguration/SCDynamicStore.h"

namespace {

// Points the platform root at a fixture tree for the scope.
class ScopedPlatformRoot {
public:
    explicit ScopedPlatformRoot(const std::string& root)
        : env_(std::make_unique<zrtest::ScopedEnv>("ZR_PLATFORM_ROOT", root.c_str())) {
        PlatformSettings::reload();
    }
    ~ScopedPlatformRoot() {
        env_.reset();
        PlatformSettings::reload();
    }

private:
    std::unique_ptr<zrtest::ScopedEnv> env_;
};

std::string runDir(const std::string& fixture) { return zrtest::fixturePath("seats/" + fixture + "/run/systemd"); }

TEST(ConsoleSession, ActiveSessionOfSeat0) {
    struct Case {
        const char* fixture;
        std::optional<std::string> name;
        uid_t uid;
        bool greeter;
    } cases[] = {
        {"active", "alice", 1000, false},
        {"greeter", "gdm", 120, true},
        {"named", "bob", 1001, false},      // NAME= where USER= is missing
        {"unnamed", "root", 0, false},      // the seat's user id, named by the user database
        {"nobody", std::nullopt, 0, false},  // a seat without an active session
        {"dangling", std::nullopt, 0, false},  // the active session's file is gone
        {"escape", std::nullopt, 0, false},    // an id that would leave the sessions folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto session = ReadConsoleSession(runDir(c.fixture));
        ASSERT_EQ(session.has_value(), c.name.has_value());
        if (!session) continue;
        EXPECT_EQ(session->userName, *c.name);
        EXPECT_EQ(session->uid, c.uid);
        EXPECT_EQ(session->isGreeter, c.greeter);
    }
}

TEST(ConsoleSession, NoSeatFileMeansNobody) {
    zrtest::TempDir empty;
    EXPECT_FALSE(ReadConsoleSession(empty.path()));
}

TEST(SCDynamicStoreCopyConsoleUser, ReadsUnderThePlatformRoot) {
    struct Case {
        const char* fixture;
        CFStringRef name;
        uid_t uid;
    } cases[] = {
        {"active", "alice", 1000},
        {"greeter", "loginwindow", 120},
        {"nobody", nullptr, 4242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScopedPlatformRoot root(zrtest::fixturePath("seats/" + std::string(c.fixture)));
        uid_t uid = 4242;
        CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, nullptr);
        EXPECT_EQ(name, c.name);
        // The user id is written only together with a name.
        EXPECT_EQ(uid, c.uid);
    }
}

TEST(SCDynamicStoreCopyConsoleUser, GroupComesFromTheUserDatabase) {
    ScopedPlatformRoot root(zrtest::fixturePath("seats/unnamed"));
    uid_t uid = 99;
    gid_t gid = 99;
    EXPECT_EQ(SCDynamicStoreCopyConsoleUser(nullptr, &uid, &gid), CFStringRef("root"));
    EXPECT_EQ(uid, 0u);
    EXPECT_EQ(gid, 0u);
}

}  // namespace
