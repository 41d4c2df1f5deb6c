#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSFileManager.h"
#include "Foundation/XDGDirectories.h"
#include "FilesTestSupport.h"
#include "Support/TestSupport.h"

namespace {
using filestest::fm;

std::string firstPath(NSSearchPathDirectory directory) {
    auto urls = fm()->URLsForDirectory(directory, NSUserDomainMask);
    return urls.empty() ? "<none>" : urls.front()->path();
}

// An environment with a fake home and no XDG settings of the machine.
struct FakeHome {
    zrtest::TempDir dir;
    zrtest::ScopedEnv home{"HOME", dir.path().c_str()};
    zrtest::ScopedEnv data{"XDG_DATA_HOME", nullptr};
    zrtest::ScopedEnv config{"XDG_CONFIG_HOME", nullptr};
    zrtest::ScopedEnv cache{"XDG_CACHE_HOME", nullptr};
    zrtest::ScopedEnv documents{"XDG_DOCUMENTS_DIR", nullptr};
    zrtest::ScopedEnv downloads{"XDG_DOWNLOAD_DIR", nullptr};
    zrtest::ScopedEnv desktop{"XDG_DESKTOP_DIR", nullptr};
};
}  // namespace

TEST(StandardFolders, FallBackToTheHomeFolder) {
    FakeHome env;
    const std::string home = env.dir.path();
    EXPECT_EQ(firstPath(NSApplicationSupportDirectory), home + "/.local/share");
    EXPECT_EQ(firstPath(NSLibraryDirectory), home + "/.local/share");
    EXPECT_EQ(firstPath(NSCachesDirectory), home + "/.cache");
    EXPECT_EQ(firstPath(NSDocumentDirectory), home + "/Documents");
    EXPECT_EQ(firstPath(NSDesktopDirectory), home + "/Desktop");
    EXPECT_EQ(firstPath(NSDownloadsDirectory), home + "/Downloads");
    EXPECT_EQ(firstPath(NSApplicationDirectory), home + "/Applications");
    EXPECT_EQ(firstPath(NSTrashDirectory), home + "/.local/share/Trash");
    EXPECT_EQ(XDG::configHome(), home + "/.config");
    EXPECT_TRUE(fm()->URLsForDirectory(NSCoreServiceDirectory, NSUserDomainMask).empty());
    EXPECT_TRUE(fm()->URLsForDirectory(NSApplicationSupportDirectory, NSUserDomainMask)[0]->hasDirectoryPath());
}

TEST(StandardFolders, FollowTheXDGVariablesAndIgnoreRelativeOnes) {
    FakeHome env;
    zrtest::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    zrtest::ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
    zrtest::ScopedEnv documents("XDG_DOCUMENTS_DIR", "/srv/docs");
    EXPECT_EQ(firstPath(NSApplicationSupportDirectory), "/srv/data");
    EXPECT_EQ(firstPath(NSCachesDirectory), env.dir.path() + "/.cache");
    EXPECT_EQ(firstPath(NSDocumentDirectory), "/srv/docs");
}

TEST(StandardFolders, UserFoldersFromUserDirsFile) {
    FakeHome env;
    const std::string home = env.dir.path();
    ASSERT_TRUE(zrtest::writeFile(home + "/.config/user-dirs.dirs",
                                  "# written by xdg-user-dirs-update\n"
                                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                  "XDG_DOWNLOAD_DIR=\"/data/downloads\"\n"
                                  "XDG_DOCUMENTS_DIR=\"$HOME/\"\n"
                                  "XDG_MUSIC_DIR=unquoted\n"));
    EXPECT_EQ(firstPath(NSDesktopDirectory), home + "/Schreibtisch");
    EXPECT_EQ(firstPath(NSDownloadsDirectory), "/data/downloads");
    EXPECT_EQ(firstPath(NSDocumentDirectory), home);  // "$HOME/" means the home folder itself
    EXPECT_EQ(firstPath(NSMusicDirectory), home + "/Music");
}

TEST(StandardFolders, SearchPathsAbbreviateTheHomeUnlessExpanded) {
    FakeHome env;
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, false),
              std::vector<std::string>{"~/.cache"});
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true),
              std::vector<std::string>{env.dir.path() + "/.cache"});
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSAllDomainsMask, true),
              (std::vector<std::string>{env.dir.path() + "/.local/share", "/usr/local/share", "/usr/share"}));
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSLocalDomainMask, true),
              std::vector<std::string>{"/var/cache"});
}

TEST(StandardFolders, URLForDirectoryCreatesOnRequest) {
    FakeHome env;
    NSErrorPtr error;
    auto url = fm()->URLForDirectory(NSApplicationSupportDirectory, NSUserDomainMask, nullptr, true, &error);
    ASSERT_TRUE(url) << error->description();
    bool isDirectory = false;
    EXPECT_TRUE(fm()->fileExistsAtPath(url->path(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(fm()->URLForDirectory(NSCoreServiceDirectory, NSUserDomainMask, nullptr, false, &error));

    // The replacement folder is new, private and on the item's file system.
    ASSERT_TRUE(zrtest::writeFile(env.dir / "item", "x"));
    auto replacement = fm()->URLForDirectory(NSItemReplacementDirectory, NSUserDomainMask,
                                             NSURL::fileURLWithPath(env.dir / "item", false), true, &error);
    ASSERT_TRUE(replacement);
    struct stat folder {}, item {};
    ASSERT_EQ(::stat(replacement->path().c_str(), &folder), 0);
    ASSERT_EQ(::stat((env.dir / "item").c_str(), &item), 0);
    EXPECT_EQ(folder.st_dev, item.st_dev);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ::rmdir(replacement->path().c_str());
}

TEST(HomeFolders, CurrentUserFromTheEnvironmentOrTheUserDatabase) {
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_TRUE(me);
    {
        zrtest::ScopedEnv home("HOME", "/somewhere/else");
        EXPECT_EQ(NSHomeDirectory(), "/somewhere/else");
        EXPECT_EQ(fm()->homeDirectoryForCurrentUser()->path(), "/somewhere/else");
    }
    {
        zrtest::ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(NSHomeDirectory(), me->pw_dir);
    }
    EXPECT_EQ(NSHomeDirectoryForUser(me->pw_name), me->pw_dir);
    EXPECT_EQ(fm()->homeDirectoryForUser(me->pw_name)->path(), me->pw_dir);
    EXPECT_EQ(NSHomeDirectoryForUser("no-such-user-zr"), std::nullopt);
    EXPECT_EQ(fm()->homeDirectoryForUser("no-such-user-zr"), nullptr);
    EXPECT_EQ(NSUserName(), me->pw_name);
}

TEST(HomeFolders, TemporaryFolderEndsWithASeparator) {
    {
        zrtest::ScopedEnv tmp("TMPDIR", "/var/tmp/mine");
        EXPECT_EQ(NSTemporaryDirectory(), "/var/tmp/mine/");
    }
    zrtest::ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(NSTemporaryDirectory(), "/tmp/");
    EXPECT_EQ(fm()->temporaryDirectory()->absoluteString(), "file:///tmp/");
}
