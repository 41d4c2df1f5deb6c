/*
 * Checks how User finds the home folder and name of whoever sits at the console. The fixture
 * points ZR_PLATFORM_ROOT at a temporary folder, and session() writes the seat and session files
 * there that User then reads. Expected homes come from the real user database, so the tests
 * compare the console user with the process's own user rather than with fixed paths.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>

#include "Foundation/NSPathUtilities.h"
#include "RunnerTestSupport.h"
#include "ZrKit/User.h"

namespace {

// A console seat under a fresh platform root for the scope.
class ConsoleUser : public ::testing::Test {
protected:
    // seat0's active session "2" of `uid`, as user `name`, of `sessionClass`.
    void session(uid_t uid, const std::string& name, const std::string& sessionClass = "user") {
        // The seat file names session 2 as the active one and the file below describes that
        // session, so both must carry the same uid.
        ASSERT_TRUE(zrtest::writeFile(dir_ / "run/systemd/seats/seat0",
                                      "ACTIVE=2\nACTIVE_UID=" + std::to_string(uid) + "\n"));
        ASSERT_TRUE(zrtest::writeFile(dir_ / "run/systemd/sessions/2", "UID=" + std::to_string(uid) + "\nUSER=" +
                                                                           name + "\nCLASS=" + sessionClass + "\n"));
    }
    static std::optional<std::string> databaseHome(uid_t uid) {
        // getpwuid returns a pointer to storage that a later call may overwrite, so the path is
        // copied into a string before returning.
        passwd* entry = ::getpwuid(uid);
        if (!entry || !entry->pw_dir) return std::nullopt;
        return std::string(entry->pw_dir);
    }
    // A user id of the database other than the process's own.
    static std::optional<uid_t> otherUser() {
        // The process's own id is skipped because with it a test could not tell the console user's
        // home from the fallback.
        for (uid_t uid : {65534u, 1u, 2u, 0u})
            if (uid != ::getuid() && databaseHome(uid)) return uid;
        return std::nullopt;
    }

    // Must stay above root_, which is initialised from its path and is destroyed before the folder
    // goes.
    zrtest::TempDir dir_;
    zrtest::ScopedPlatformSetting root_{"ZR_PLATFORM_ROOT", dir_.path()};
};

TEST_F(ConsoleUser, HomeIsTheConsoleUsersFolder) {
    auto other = otherUser();
    ASSERT_TRUE(other.has_value());
    session(*other, "someone");
    EXPECT_EQ(User::home(), databaseHome(*other));
    EXPECT_FALSE(User::isLoginWindow());
}

TEST_F(ConsoleUser, TheLoginWindowOrNobodyMeansTheProcesssOwnUser) {
    auto own = databaseHome(::getuid());
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(User::isLoginWindow());
    EXPECT_EQ(User::home(), own);

    auto other = otherUser();
    ASSERT_TRUE(other.has_value());
    // The class greeter alone makes this a login window, and the home is then the process's own
    // although the seat names another uid.
    session(*other, "gdm", "greeter");
    EXPECT_TRUE(User::isLoginWindow());
    EXPECT_EQ(User::home(), own);
    // The name's letter case does not matter.
    session(*other, "LoginWindow");
    EXPECT_TRUE(User::isLoginWindow());
    EXPECT_EQ(User::home(), own);
}

TEST_F(ConsoleUser, AUserUnknownToTheDatabaseFallsBackToTheHomeDirectory) {
    zrtest::ScopedEnv home("HOME", (dir_ / "fallback").c_str());
    session(3999999u, "ghost");
    EXPECT_EQ(User::home(), dir_ / "fallback");
    EXPECT_EQ(User::name(), "fallback");
}

TEST_F(ConsoleUser, NameIsTheLastPieceOfTheHomeFolder) {
    // The trailing slash leaves nothing after the last separator, so the name is empty rather than
    // ghost.
    zrtest::ScopedEnv home("HOME", (dir_ / "ghost/").c_str());
    session(3999999u, "ghost");
    EXPECT_EQ(User::home(), dir_ / "ghost/");
    EXPECT_EQ(User::name(), "");
}

TEST(UserNames, ComeFromTheProcesssOwnUser) {
    EXPECT_EQ(User::loginName(), NSUserName());
    EXPECT_EQ(User::fullName(), NSFullUserName());
}

}  // namespace
