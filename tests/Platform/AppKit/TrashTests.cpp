// Moving items to the freedesktop trash.

#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppKit/Trash.h"
#include "Dispatch/Clock.h"
#include "Support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks that a trashed item lands in files/ with a matching record in info/, under a name that
// clashes with nothing already there, and that refused items are left alone. The fixture points
// XDG_DATA_HOME into a temporary folder, so the trash under test is built there, while the items
// come from a second one. Time zone and clock are pinned as well, which makes the deletion date in
// a record predictable. Each test then calls Trash::moveToTrash and compares its outcome with what
// is on disk.
class TrashTest : public ::testing::Test {
protected:
    // tzset() makes the C library take up the TZ that tz_ has just set. dataHome_ reads home_, so
    // home_ has to stay declared before it.
    TrashTest() : dataHome_("XDG_DATA_HOME", (home_ / "data").c_str()), tz_("TZ", "UTC") { tzset(); }
    ~TrashTest() override { tzset(); }

    std::string trash() const { return home_ / "data/Trash"; }
    // An item and its record share one name, number included: files/a.2.txt belongs to
    // info/a.2.txt.trashinfo.
    std::string infoOf(const std::string& trashed) const {
        return zrtest::readFile(trash() + "/info/" + fs::path(trashed).filename().string() + ".trashinfo");
    }

    zrtest::TempDir home_;
    zrtest::TempDir work_;
    zrtest::ScopedEnv dataHome_;
    zrtest::ScopedEnv tz_;
    ScopedManualClock clock_;
};

TEST_F(TrashTest, FileMovesWithItsInfo) {
    const std::string path = work_ / "my file ü%.txt";
    ASSERT_TRUE(zrtest::writeFile(path, "contents"));
    auto outcome = Trash::moveToTrash(path);
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.trashedPath, trash() + "/files/my file ü%.txt");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(zrtest::readFile(outcome.trashedPath), "contents");
    // Path is percent-encoded byte by byte with the slashes kept: a space becomes %20, the two
    // UTF-8 bytes of ü become %C3%BC, and the percent sign itself %25. The name under files/ stays
    // unencoded.
    EXPECT_EQ(infoOf(outcome.trashedPath), "[Trash Info]\nPath=" + work_.path() +
                                               "/my%20file%20%C3%BC%25.txt\nDeletionDate=2027-01-15T08:00:00\n");
    struct stat info {};
    ASSERT_EQ(::stat((trash() + "/files").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The number goes before the extension, so the second a.txt becomes a.2.txt. The leading dot of
// .hidden does not start an extension, so there the number goes last.
TEST_F(TrashTest, CollidingNamesGetNumbers) {
    struct Case {
        const char* name;
        bool folder;
        std::vector<std::string> expected;
    } cases[] = {
        {"a.txt", false, {"a.txt", "a.2.txt", "a.3.txt"}},
        {".hidden", false, {".hidden", ".hidden.2", ".hidden.3"}},
        {"dir", true, {"dir", "dir.2", "dir.3"}},
    };
    for (const auto& c : cases) {
        for (const auto& expected : c.expected) {
            // The same path is written anew in each round, since the round before moved it away.
            // Its content is the expected name, which shows that no earlier item was overwritten.
            const std::string path = work_ / c.name;
            if (c.folder)
                ASSERT_TRUE(zrtest::writeFile(path + "/inside", expected));
            else
                ASSERT_TRUE(zrtest::writeFile(path, expected));
            auto outcome = Trash::moveToTrash(path);
            ASSERT_EQ(outcome.error, 0) << c.name;
            EXPECT_EQ(fs::path(outcome.trashedPath).filename(), expected);
            EXPECT_EQ(zrtest::readFile(c.folder ? outcome.trashedPath + "/inside" : outcome.trashedPath), expected);
            // The record keeps the original path, without the number, as that is where the item
            // would be restored to.
            EXPECT_NE(infoOf(outcome.trashedPath).find("Path=" + path + "\n"), std::string::npos);
        }
    }
}

// A name counts as taken if files/ holds it, even with no record in info/. No x.trashinfo may
// remain either, or it would describe the other item as this one.
TEST_F(TrashTest, LeftoverItemWithoutInfoKeepsItsName) {
    ASSERT_TRUE(zrtest::writeFile(trash() + "/files/x", "someone else's"));
    ASSERT_TRUE(zrtest::writeFile(work_ / "x", "mine"));
    auto outcome = Trash::moveToTrash(work_ / "x");
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(fs::path(outcome.trashedPath).filename(), "x.2");
    EXPECT_EQ(zrtest::readFile(trash() + "/files/x"), "someone else's");
    EXPECT_FALSE(fs::exists(trash() + "/info/x.trashinfo"));
}

TEST_F(TrashTest, SymbolicLinkMovesNotItsTarget) {
    ASSERT_TRUE(zrtest::writeFile(work_ / "target/file", "kept"));
    fs::create_directory_symlink(work_ / "target", work_ / "link");
    auto outcome = Trash::moveToTrash(work_ / "link");
    ASSERT_EQ(outcome.error, 0);
    // is_symlink looks at the link itself, so a copied target folder would fail here.
    EXPECT_TRUE(fs::is_symlink(outcome.trashedPath));
    EXPECT_EQ(zrtest::readFile(work_ / "target/file"), "kept");
}

// A rename cannot cross file systems, so this needs a source on another device than the trash, and
// is skipped where /dev/shm is not one.
TEST_F(TrashTest, AcrossDevicesItIsCopiedThenRemoved) {
    struct stat shm {}, trashDevice {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home_.path().c_str(), &trashDevice) != 0 ||
        shm.st_dev == trashDevice.st_dev)
        GTEST_SKIP() << "no second file system to trash from";
    char pattern[] = "/dev/shm/zrtrash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/tree";
    ASSERT_TRUE(zrtest::writeFile(folder + "/sub/file", "across", 0640));
    fs::create_symlink("sub/file", folder + "/link");
    auto outcome = Trash::moveToTrash(folder);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(zrtest::readFile(outcome.trashedPath + "/sub/file"), "across");
    // The link's relative text must survive as written, not resolved to a full path.
    EXPECT_EQ(fs::read_symlink(outcome.trashedPath + "/link"), "sub/file");
    EXPECT_EQ(fs::status(outcome.trashedPath + "/sub/file").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::remove_all(pattern);
}

TEST_F(TrashTest, RefusedItemsStayWhereTheyAre) {
    // This also creates the trash and home_/data, so the cases below are refused as existing
    // folders and not for being missing.
    ASSERT_TRUE(zrtest::writeFile(trash() + "/files/old", "old"));
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {work_ / "missing", ENOENT},
        {"relative/path", EINVAL},
        {"", EINVAL},
        {trash(), EINVAL},
        {trash() + "/files/old", EINVAL},
        {home_ / "data", EINVAL},  // holds the trash
        {"/", EINVAL},
    };
    for (const auto& c : cases) {
        auto outcome = Trash::moveToTrash(c.path);
        EXPECT_EQ(outcome.error, c.error) << c.path;
        EXPECT_TRUE(outcome.trashedPath.empty());
    }
    EXPECT_EQ(zrtest::readFile(trash() + "/files/old"), "old");
}

}  // namespace
