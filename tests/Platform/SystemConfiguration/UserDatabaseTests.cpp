// Account records and group lists from the user database.

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include "SystemConfiguration/UserDatabase.h"

namespace {

TEST(UserDatabase, RecordsByIdAndByNameAgree) {
    auto byUID = UserDatabase::userWithUID(geteuid());
    ASSERT_TRUE(byUID);
    EXPECT_FALSE(byUID->name.empty());
    EXPECT_FALSE(byUID->home.empty());
    // The second lookup takes its key from the first record, so the test works under whatever
    // account runs it.
    auto byName = UserDatabase::userNamed(byUID->name);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->uid, geteuid());
    EXPECT_EQ(byName->gid, byUID->gid);
    EXPECT_EQ(byName->home, byUID->home);
}

TEST(UserDatabase, UnknownUsersAreNone) {
    EXPECT_FALSE(UserDatabase::userNamed(""));
    EXPECT_FALSE(UserDatabase::userNamed("no-such-user-zr"));
    // The id is above 2147483647, so it also shows that a value too large for a signed int is
    // handled as an ordinary unknown user.
    EXPECT_FALSE(UserDatabase::userWithUID(3999999999u));
}

TEST(UserDatabase, GroupListStartsWithThePrimaryGroup) {
    auto user = UserDatabase::userWithUID(geteuid());
    ASSERT_TRUE(user);
    auto groups = UserDatabase::groupsOf(*user);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), user->gid);
    // The primary group must not appear again when the database also lists the user as one of its
    // members.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), user->gid), 1);
    // Every group the process itself was given at login is there.
    std::vector<gid_t> own(static_cast<std::size_t>(getgroups(0, nullptr)));
    // The call with size 0 above only counts the groups. This one fills the vector, and its result
    // trims the vector to what was written.
    own.resize(static_cast<std::size_t>(getgroups(static_cast<int>(own.size()), own.data())));
    for (gid_t g : own) EXPECT_NE(std::find(groups.begin(), groups.end(), g), groups.end()) << g;
}

}  // namespace
