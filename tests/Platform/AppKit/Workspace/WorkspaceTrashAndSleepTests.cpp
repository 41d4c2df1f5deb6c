// The trash through the workspace, and sleep and wake on its centre.

#include <filesystem>
#include <gtest/gtest.h>

#include "AppKit/NSWorkspace.h"
#include "Foundation/DBusConnection.h"
#include "PrivateBus.h"
#include "WorkspaceSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks two services the workspace builds on others: recycling URLs into the trash, and turning
// logind's sleep signals into notifications. Both report later, through the main loop and on the
// main thread, so each test starts the work, collects results in locals and runs the loop until
// they are complete.
TEST(WorkspaceRecycle, MovesWhatItCanAndReportsTheFirstFailure) {
    zrtest::TempDir home, work;
    zrtest::ScopedEnv dataHome("XDG_DATA_HOME", (home / "data").c_str());
    zrtest::writeFile(work / "a.txt", "a");
    zrtest::writeFile(work / "folder/inside", "b");
    auto a = NSURL::fileURLWithPath(work / "a.txt");
    auto folder = NSURL::fileURLWithPath(work / "folder");
    auto missing = NSURL::fileURLWithPath(work / "missing");
    std::vector<std::pair<NSURLPtr, NSURLPtr>> moved;
    NSErrorPtr error;
    bool done = false;
    // The missing file stands between two good items, so a failure must not stop the rest. The web
    // URL fails after it, and its error must not replace the first one.
    NSWorkspace::sharedWorkspace()->recycleURLs(
        {a, missing, folder, NSURL::URLWithString("https://example.invalid/x")},
        [&](std::vector<std::pair<NSURLPtr, NSURLPtr>> m, NSErrorPtr e) {
            EXPECT_TRUE(IsMainThread());
            moved = std::move(m);
            error = e;
            done = true;
        });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return done; }));
    ASSERT_EQ(moved.size(), 2u);
    // Each pair holds the URL that was passed in and then its place in the trash, in the order of
    // the request with the failures left out.
    EXPECT_EQ(moved[0].first, a);
    EXPECT_EQ(moved[0].second->path(), home / "data/Trash/files/a.txt");
    EXPECT_EQ(moved[1].second->path(), home / "data/Trash/files/folder");
    EXPECT_EQ(zrtest::readFile(home / "data/Trash/files/folder/inside"), "b");
    EXPECT_FALSE(fs::exists(work / "a.txt"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(error->code(), ENOENT);
}

TEST(WorkspaceSleep, LogindSignalsBecomeWorkspaceNotifications) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    auto logind = DBusConnection::open(DBusConnection::Bus::system);
    ASSERT_TRUE(logind && logind->requestName("org.freedesktop.login1"));
    // Made after the private bus is up and the logind name is taken, and separate from the shared
    // workspace.
    auto workspace = NSWorkspace::create();
    std::vector<std::string> names;
    std::vector<Any> objects;
    // With neither a name nor an object to filter by, this sees all that is posted to the centre,
    // so a stray notification would spoil the comparison below.
    auto token = workspace->notificationCenter()->addObserverForName(
        std::nullopt, {}, nullptr, [&](const NSNotificationPtr& n) {
            EXPECT_TRUE(IsMainThread());
            names.push_back(n->name());
            objects.push_back(n->object());
        });
    // True announces sleep and false the wake. The bool is passed on as an int, which is what
    // sd-bus reads for type "b".
    for (bool sleeping : {true, false})
        ASSERT_TRUE(logind->emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                       [&](sd_bus_message* m) { return sd_bus_message_append(m, "b", sleeping); }));
    ASSERT_TRUE(zrtest::runMainUntil([&] { return names.size() == 2; }));
    EXPECT_EQ(names, (std::vector<std::string>{NSWorkspaceWillSleepNotification, NSWorkspaceDidWakeNotification}));
    EXPECT_EQ(objects[1].asObject(), workspace);
    EXPECT_NE(workspace->notificationCenter(), NSNotificationCenter::defaultCenter());
    // The handler refers to locals that are destroyed before the workspace, so it is taken off
    // while they still exist.
    workspace->notificationCenter()->removeObserver(token.get());
}

}  // namespace
