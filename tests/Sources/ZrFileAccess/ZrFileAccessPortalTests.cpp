/*
 * Sends requests over a private session bus to a fake portal, so that the real dialog request is
 * built, sent and answered. The panel and the portal each have a connection, and both are served
 * by the main run loop, so nothing moves unless that loop runs. A test first sets what the user
 * will pick, then makes the request, and afterwards reads what the portal received. Entries in the
 * portal's problem list mean that the dialog could not be used as the test asked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "AppKit/NSSavePanel.h"
#include "Dispatch/DispatchQueue.h"
#include "FileAccessTestSupport.h"
#include "Foundation/DBusRunLoopSource.h"
#include "MainLoopWait.h"
#include "Platform/AppKitDesktop/FakePortal.h"
#include "PrivateBus.h"
#include "ZrFileAccess/ZrFileAccess.h"

namespace {

namespace fs = std::filesystem;
using desktoptest::FakePortal;

// Requests that go through the desktop's dialog (a stand-in portal on a
// private bus), answered by a user who can pick only what the dialog offers.
class PortalRequests : public zrtest::FileAccessTest {
protected:
    // The bus member has started before this body runs, and it must be up before either connection
    // is opened. The panel's connection is set for the whole class, not for one panel, which is
    // why the destructor has to take it back.
    PortalRequests() {
        EXPECT_TRUE(bus_.running()) << bus_.error();
        NSSavePanel::setPortalConnection(connect());
        portal = std::make_unique<FakePortal>(connect(), std::nullopt);
        EXPECT_TRUE(portal->owned);
        fs::create_directories(folder);
        zrtest::writeFile(file, "x");
    }
    // Lets go of the users of the connections first and of the run loop sources last. The bus is
    // declared before the sources and the portal, so it is destroyed after them.
    ~PortalRequests() override {
        NSSavePanel::setPortalConnection(nullptr);
        portal.reset();
        sources_.clear();
    }
    // Without a run loop source the connection would never have its messages handled. A failed
    // open is reported and returns null, with no source added.
    std::shared_ptr<DBusConnection> connect() {
        auto connection = DBusConnection::open(DBusConnection::Bus::session);
        EXPECT_TRUE(connection);
        if (connection) sources_.push_back(std::make_unique<DBusRunLoopSource>(connection));
        return connection;
    }
    // In every dialog, once it is up, the user picks `path` and ticks the
    // check boxes labelled `ticked`.
    void userPicks(const std::string& path, std::vector<std::string> ticked = {}) {
        // The callback is stored inside the portal, so it holds a plain pointer instead of owning
        // it. The pick is queued, not made at once, so that the handling of the request can finish
        // first, and the request is copied because the reference may not last until then.
        FakePortal* raw = portal.get();
        portal->onRequest = [raw, path, ticked](const FakePortal::Request& request) {
            DispatchQueue::main()->async([raw, request, path, ticked] { raw->pick(request, path, ticked); });
        };
    }
    std::shared_ptr<ZrFileAccess> make() { return std::make_shared<ZrFileAccess>(); }

    zrtest::ScopedMacOSVersion version_{"15.2"};
    zrtest::PrivateBus bus_{false, true};
    std::vector<std::unique_ptr<DBusRunLoopSource>> sources_;
    std::unique_ptr<FakePortal> portal;
    std::string folder = dir / "home/name/Documents";
    std::string file = folder + "/report.txt";
};

// A folder is picked in its parent and a file in its own folder; a trailing slash changes neither
// the dialog's kind nor its start.
TEST_F(PortalRequests, AFolderOrAFileIsPickedInItsOwnFolderInADialogOfItsKind) {
    struct Case {
        std::string target, shownIn;
        bool folders;
    } cases[] = {{folder, dir / "home/name", true}, {folder + "/", dir / "home/name", true},
                 {file, folder, false}};
    // Taken from a panel for an unrelated path, so the comparison below also shows that the text
    // does not depend on the item asked for.
    const std::string message = make()->makeOpenPanelModel(NSURL::fileURLWithPath(dir / "elsewhere"))->openPanel->message();
    ASSERT_FALSE(message.empty());
    for (const auto& c : cases) {
        // The folder's grant from an earlier round would cover the file in the last one, and no
        // dialog would open. Clearing the portal's list keeps this round's request at index 0.
        make()->revokeAllAccess();
        portal->requests.clear();
        userPicks(c.target);
        EXPECT_TRUE(make()->requestAccess(c.target, false)) << c.target;
        EXPECT_TRUE(portal->problems.empty()) << portal->problems.front();
        portal->problems.clear();
        ASSERT_EQ(portal->requests.size(), 1u) << c.target;
        const auto& request = portal->requests[0];
        EXPECT_EQ(request.method, "OpenFile");
        EXPECT_EQ(request.flags.at("directory"), c.folders) << c.target;
        EXPECT_FALSE(request.flags.at("multiple"));
        EXPECT_EQ(request.currentFolder, c.shownIn) << c.target;
        EXPECT_EQ(request.texts.at("accept_label"), "Allow Access");
        // The panel's message tells the user what to do; it is the dialog's one text.
        EXPECT_EQ(request.title, message);
        EXPECT_TRUE(request.choices.empty());
        // A new access object has to find the grant in the defaults, so this shows that it was
        // stored.
        EXPECT_TRUE(make()->startAccessing(c.target)) << c.target;
    }
}

// Music lies in the folder that the dialog shows, so the portal accepts the pick without a
// problem. The refusal therefore comes from the request comparing the answer with the folder it
// asked for.
TEST_F(PortalRequests, AnotherItemThanTheOneAskedForGrantsNothing) {
    fs::create_directories(dir / "home/name/Music");
    userPicks(dir / "home/name/Music");
    EXPECT_FALSE(make()->requestAccess(folder, false));
    EXPECT_TRUE(portal->problems.empty());
    EXPECT_TRUE(make()->storedBookmarks().empty());
}

TEST_F(PortalRequests, TheWholeDiskCheckBoxHandsTheRequestToOneForTheRoot) {
    auto access = make();
    access->setAllowRootOption(true);
    userPicks(folder, {"Grant Whole Disk"});
    std::vector<bool> answers;
    access->requestAccess(folder, true, [&](bool granted) { answers.push_back(granted); });
    // The callback may only be replaced once the first dialog has been requested. The pick queued
    // for that dialog has its own copies of the path and the ticks, so the change below affects
    // just the next one.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return portal->requests.size() == 1; }));
    // The second dialog is for the root, which has no check box of its own.
    userPicks("/");
    ASSERT_TRUE(zrtest::runMainUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_TRUE(portal->problems.empty()) << portal->problems.front();
    ASSERT_EQ(portal->requests.size(), 2u);
    ASSERT_EQ(portal->requests[0].choices.size(), 1u);
    EXPECT_EQ(portal->requests[0].choices[0].label, "Grant Whole Disk");
    // In the portal's protocol a choice without options is a plain check box, and its value is the
    // text "true" or "false".
    EXPECT_TRUE(portal->requests[0].choices[0].options.empty());
    EXPECT_EQ(portal->requests[0].choices[0].initial, "false");
    EXPECT_EQ(portal->requests[1].currentFolder, "/");
    EXPECT_TRUE(portal->requests[1].flags.at("directory"));
    EXPECT_TRUE(portal->requests[1].choices.empty());
    EXPECT_FALSE(access->openPanelModel());
    EXPECT_TRUE(access->storedBookmarks().empty());  // temporary, as asked
}

// Offering the check box must not change an ordinary answer: left unticked, the folder is granted
// and stored after one dialog, and the file inside it is covered.
TEST_F(PortalRequests, WithoutTheCheckBoxTheItemPickedIsGranted) {
    auto access = make();
    access->setAllowRootOption(true);
    userPicks(folder);
    std::vector<bool> answers;
    access->requestAccess(folder, false, [&](bool granted) { answers.push_back(granted); });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(portal->requests.size(), 1u);
    EXPECT_TRUE(access->startAccessing(folder + "/report.txt"));
}

}  // namespace
