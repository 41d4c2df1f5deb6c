/*
 * Checks where an application's document, library and cache folders lie and which name they carry.
 * Outside a sandbox they are subfolders named after the application; inside one the user's own
 * folders are used directly. Asking for a folder also creates it, and its path is returned even
 * when that fails. Each fixture test has its own home through environment variables, while the
 * main bundle is chosen once for the whole suite.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppTestSupport.h"
#include "Foundation/NSBundle.h"
#include "ZrKit/AppEnvironment.h"
#include "ZrKit/AppInfo.h"

namespace {

bool isFolder(const std::string& path) {
    // The struct keyword is required, since the function stat hides the type of the same name. A
    // path that does not exist makes the call fail and counts as no folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The application's folders in a home of their own. The bundle facts are
// kept from their first use, so the main bundle (a name, no identifier) is
// chosen before anything reads them.
class AppFolders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so that the folder holding the bundle outlives this function and is there while
        // the tests run.
        static zrtest::TempDir bundles;
        std::string app = zrtest::makeApp(bundles.path(), "Velmora Menu", {{"CFBundleName", "Velmora Menu"}});
        NSBundle::setMainBundlePath(app);
    }
    static void TearDownTestSuite() { NSBundle::setMainBundlePath(std::nullopt); }

    // Declared before the variables because their values are built from its path.
    zrtest::TempDir home_;
    zrtest::ScopedEnv homeVariable_{"HOME", home_.path().c_str()};
    zrtest::ScopedEnv dataHome_{"XDG_DATA_HOME", (home_ / "data").c_str()};
    zrtest::ScopedEnv cacheHome_{"XDG_CACHE_HOME", (home_ / "cache").c_str()};
    zrtest::ScopedEnv documents_{"XDG_DOCUMENTS_DIR", (home_ / "Papers").c_str()};
};

TEST_F(AppFolders, WithoutABundleIdentifierTheAppNameNamesTheFolders) {
    // Documents sit one level deeper, in "Data", than the application's folder itself; caches have
    // no such level.
    EXPECT_EQ(zr::detail::documentPath(false), home_ / "data/Velmora Menu/Data");
    EXPECT_TRUE(isFolder(home_ / "data/Velmora Menu/Data"));
    EXPECT_EQ(zr::detail::appDirectoryPath(NSCachesDirectory, false), home_ / "cache/Velmora Menu");
    EXPECT_TRUE(isFolder(home_ / "cache/Velmora Menu"));
}

TEST_F(AppFolders, SandboxedTheUsersOwnFoldersServe) {
    EXPECT_EQ(zr::detail::documentPath(true), home_ / "Papers");
    EXPECT_TRUE(isFolder(home_ / "Papers"));
    EXPECT_EQ(zr::detail::appDirectoryPath(NSCachesDirectory, true), home_ / "cache");
}

TEST_F(AppFolders, AFolderThatCannotBeMadeIsStillNamed) {
    // A plain file with this name keeps any folder from being made beneath it.
    ASSERT_TRUE(zrtest::writeFile(home_ / "data", "a file where the folder should be"));
    EXPECT_EQ(zr::detail::documentPath(false), home_ / "data/Velmora Menu/Data");
    EXPECT_FALSE(isFolder(home_ / "data/Velmora Menu/Data"));
}

TEST_F(AppFolders, StoredFoldersFollowTheSandboxState) {
    // The paths expected below hold only outside a sandbox, so the test stops here otherwise.
    ASSERT_FALSE(AppIsSanbox());
    EXPECT_EQ(DocumentPath(), home_ / "data/Velmora Menu/Data");
    EXPECT_EQ(LibraryPath(), home_ / "data/Velmora Menu");
    EXPECT_EQ(CachePath(), home_ / "cache/Velmora Menu");
    EXPECT_EQ(AppDirectoryPath(NSCachesDirectory), CachePath());
}

TEST(AppFolderName, IdentifierThenDisplayNameThenName) {
    zrtest::TempDir dir;
    // Written before the bundle itself is made below; the "en" folder matches the development
    // region in the Localized row, whose "Shown Name" then replaces "Display".
    ASSERT_TRUE(zrtest::writeFile(dir / "Localized.app/Contents/Resources/en.lproj/InfoPlist.strings",
                                  "\"CFBundleDisplayName\" = \"Shown Name\";\n"));
    // In the Named row the empty identifier and the numeric display name are both passed over, so
    // the choice falls to "Menu". With no usable key the name is empty.
    struct Case {
        const char* folder;
        Any::Dictionary info;
        const char* expected;
    } cases[] = {
        {"Identified", {{"CFBundleIdentifier", "com.quarnix.menu"}, {"CFBundleName", "Menu"}}, "com.quarnix.menu"},
        {"Displayed", {{"CFBundleDisplayName", "Display"}, {"CFBundleName", "Menu"}}, "Display"},
        {"Localized", {{"CFBundleDisplayName", "Display"}, {"CFBundleDevelopmentRegion", "en"}}, "Shown Name"},
        {"Named", {{"CFBundleIdentifier", ""}, {"CFBundleDisplayName", 7}, {"CFBundleName", "Menu"}}, "Menu"},
        {"Nameless", {}, ""},
    };
    for (const auto& c : cases) {
        auto bundle = NSBundle::bundleWithPath(zrtest::makeApp(dir.path(), c.folder, c.info));
        ASSERT_TRUE(bundle);
        EXPECT_EQ(zr::detail::applicationFolderName(*bundle), c.expected) << c.folder;
    }
}

}  // namespace
