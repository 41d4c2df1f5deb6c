/*
 * Exercises requests for one path from the panel that is built to the grant that results. The
 * fixture makes an existing folder to ask for, sets the system version the code sees and takes
 * over the clock, while the chooser hook stands in for the user. A request without a completion
 * handler has its answer when the call returns; one with a handler may keep a panel model alive
 * until the main queue is served. Stored grants live in the user defaults, not in the access
 * object, so a second object sees what the first one stored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AppKit/NSButton.h"
#include "AppKit/NSWindow.h"
#include "Support/Drawing/ImageTesting.h"
#include "Dispatch/Clock.h"
#include "FileAccessTestSupport.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "ZrFileAccess/ZrFileAccess.h"

namespace {

namespace fs = std::filesystem;

// Serves what the main queue holds now, without waiting.
void serveMain() {
    // Several passes let work that an earlier pass queued run as well, and a limit date of now
    // makes a pass with nothing to do return at once.
    for (int i = 0; i < 5; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
}

// Gives the top-level folder: for "/tmp/x/y" the second slash is at 4, so three characters from
// position 1 make "/tmp". With no second slash the count is huge and substr stops at the end, so
// "/tmp" stays "/tmp". The path must not be empty, as substr would throw.
std::string firstFolder(const std::string& path) { return "/" + path.substr(1, path.find('/', 1) - 1); }

// Time stands still in these tests until one advances the clock, so a delayed step cannot run by
// accident. A test that needs another system version declares its own override, which ends with
// its scope.
class Requests : public zrtest::FileAccessTest {
protected:
    // The members below are initialised before this body runs, so the target path is already
    // known. It has to exist as a folder, because the start folder and the dialog's kind depend on
    // what is on disk.
    Requests() { fs::create_directories(target); }
    std::shared_ptr<ZrFileAccess> make() { return std::make_shared<ZrFileAccess>(); }
    std::string target = dir / "home/name/Desktop/a";
    zrtest::ScopedMacOSVersion version_{"15.2"};
    ScopedManualClock clock;
};

// Builds the model without starting a request, so the panel's settings can be read with no hook
// and no run loop.
TEST_F(Requests, ThePanelIsSetUpForTheOneItemAskedFor) {
    auto model = make()->makeOpenPanelModel(NSURL::fileURLWithPath(target));
    ASSERT_TRUE(model);
    auto& panel = *model->openPanel;
    EXPECT_FALSE(panel.canCreateDirectories());
    EXPECT_TRUE(panel.canChooseFiles());
    EXPECT_TRUE(panel.canChooseDirectories());
    EXPECT_FALSE(panel.allowsMultipleSelection());
    EXPECT_FALSE(panel.showsHiddenFiles());
    EXPECT_FALSE(panel.isExtensionHidden());
    EXPECT_EQ(panel.prompt(), "Allow Access");
    EXPECT_EQ(panel.title(), "Grant Access");
    // A placeholder left in the text would mean that the button's label was not filled in; the
    // next check finds that label in quotes.
    EXPECT_EQ(panel.message().find("%@"), std::string::npos);
    EXPECT_NE(panel.message().find("“Allow Access”"), std::string::npos);
    // The item asked for is an item of the folder the panel opens at, and
    // the desktop's dialog chooses its kind.
    EXPECT_EQ(panel.directoryURL()->path(), dir / "home/name/Desktop");
    EXPECT_TRUE(panel.desktopDialogChoosesDirectories());
    EXPECT_EQ(panel.delegate(), model->delegate);
    // Nobody is waiting for this model, so it carries no completion and is not marked as
    // temporary.
    EXPECT_FALSE(model->completionHandler);
    EXPECT_FALSE(model->tempAuth);
}

// The delegate must accept exactly the target, with or without a trailing slash, and refuse its
// parent, a sibling, a child and the root.
TEST_F(Requests, OnlyTheRequestedItemCanBeChosen) {
    zrtest::writeFile(target + "/inner.txt", "x");
    fs::create_directories(dir / "home/name/Desktop/b");
    auto model = make()->makeOpenPanelModel(NSURL::fileURLWithPath(target));
    ASSERT_TRUE(model);
    struct Case {
        std::string path;
        bool enabled;
    } cases[] = {{target, true},
                 {target + "/", true},
                 {dir / "home/name/Desktop", false},
                 {dir / "home/name/Desktop/b", false},
                 {target + "/inner.txt", false},
                 {"/", false}};
    for (const auto& c : cases)
        EXPECT_EQ(model->delegate->panelShouldEnableURL(*model->openPanel, NSURL::fileURLWithPath(c.path)), c.enabled)
            << c.path;
    // The hook can return an item that the delegate would have disabled. The request must
    // therefore compare the answer with the target itself, and neither grant nor store the
    // sibling.
    answerWith(dir / "home/name/Desktop/b");
    EXPECT_FALSE(make()->requestAccess(target, false));
    EXPECT_TRUE(make()->storedBookmarks().empty());
}

// A missing item starts at its nearest existing ancestor: for "a/not/there" that is "a". An
// existing item starts at its parent, so that it is visible and can be picked, and the root,
// having no parent, starts at itself. The kind comes from the disk when the item exists; otherwise
// a trailing slash asks for a folder, which is the only difference between the first two cases.
TEST_F(Requests, StartFolderIsTheNearestExistingFolderThatShowsTheItem) {
    zrtest::writeFile(target + "/file.txt", "x");
    struct Case {
        std::string path, folder;
        bool folders;
    } cases[] = {{target + "/not/there", target, false},
                 {target + "/not/there/", target, true},
                 {target, dir / "home/name/Desktop", true},
                 {target + "/", dir / "home/name/Desktop", true},
                 {target + "/file.txt", target, false},
                 {"/", "/", true}};
    for (const auto& c : cases) {
        auto model = make()->makeOpenPanelModel(NSURL::fileURLWithPath(c.path));
        ASSERT_TRUE(model) << c.path;
        EXPECT_EQ(model->openPanel->directoryURL()->path(), c.folder) << c.path;
        EXPECT_EQ(model->openPanel->desktopDialogChoosesDirectories(), c.folders) << c.path;
        EXPECT_TRUE(model->openPanel->canChooseFiles() && model->openPanel->canChooseDirectories()) << c.path;
    }
}

TEST_F(Requests, WithoutTheRootOptionTheStartFolderIsReduced) {
    // Hides the fixture's 15.2 until the end of this test. On 15.7 the root option is not
    // available, and the start folder is cut down to a top-level one.
    zrtest::ScopedMacOSVersion newer("15.7");
    struct Case {
        std::string path, folder;
    } cases[] = {{target + "/x", firstFolder(dir.path())},
                 {"/", "/Users"},
                 {"/proc/self", "/proc"},
                 // The reduced folder is the item itself: its folder shows it.
                 {firstFolder(dir.path()), "/"}};
    for (const auto& c : cases) {
        auto model = make()->makeOpenPanelModel(NSURL::fileURLWithPath(c.path));
        ASSERT_TRUE(model) << c.path;
        EXPECT_EQ(model->openPanel->directoryURL()->path(), c.folder) << c.path;
    }
}

// Works on the text alone, so the folders need not exist here. A path below /Users keeps two
// components, "/Users/name/Desktop/a" giving "/Users/name"; others keep one. The root becomes
// "/Users", and doubled or trailing slashes count for nothing.
TEST(ReducedStartFolder, HomeFoldersTopLevelFoldersAndTheRoot) {
    struct Case {
        const char *folder, *reduced;
    } cases[] = {{"/Library/Application Support/X", "/Library"}, {"/Users/name/Desktop/a", "/Users/name"},
                 {"/Users/name", "/Users/name"},                 {"/Users", "/Users"},
                 {"/", "/Users"},                                {"//Volumes//Data/", "/Volumes"}};
    for (const auto& c : cases) EXPECT_EQ(zr::detail::reducedStartFolder(c.folder), c.reduced) << c.folder;
}

// With no completion handler the call returns the answer itself. The stored grant for the folder
// then covers "a/file", which does not even exist on disk.
TEST_F(Requests, ModalRequestStoresTheChosenItem) {
    answerWith(target);
    auto access = make();
    EXPECT_TRUE(access->requestAccess(target, false));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].currentFolder, dir / "home/name/Desktop");
    EXPECT_TRUE(requests[0].directory);
    EXPECT_EQ(requests[0].acceptLabel, "Allow Access");
    // Covered now: no second panel.
    EXPECT_TRUE(access->requestAccess(target + "/file", false));
    EXPECT_EQ(requests.size(), 1u);
}

// A temporary grant answers true like a lasting one, but leaves no record, so a new access object
// cannot start accessing the same item.
TEST_F(Requests, ModalAnswersFalseWhenCancelledAndTemporaryGrantsStoreNothing) {
    answerWith(std::nullopt);
    EXPECT_FALSE(make()->requestAccess(target, false));
    answerWith(target);
    EXPECT_TRUE(make()->requestAccess(target, true));
    EXPECT_TRUE(make()->storedBookmarks().empty());
    EXPECT_FALSE(make()->startAccessing(target));
}

// The first request returns with its panel model set and no answer yet; serving the main queue
// delivers the answer and clears the model. The second is covered by the stored grant, so its
// handler runs before the call returns and no panel opens.
TEST_F(Requests, AsynchronousRequestCompletesOnceAndEndsItsPanelState) {
    answerWith(target);
    auto access = make();
    std::vector<bool> answers;
    access->requestAccess(target, false, [&](bool granted) { answers.push_back(granted); });
    EXPECT_TRUE(access->openPanelModel());
    EXPECT_TRUE(answers.empty());
    serveMain();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(access->openPanelModel());
    access->requestAccess(target, false, [&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(requests.size(), 1u);
}

// The button needs three things at once: the option switched on, a target other than the root, and
// a system version that has the option. Each refused case lacks just one of them.
TEST_F(Requests, TheRootButtonIsOfferedOnlyWhereItMayBe) {
    struct Case {
        const char* version;
        bool allow;
        std::string path;
        bool accessory;
    } cases[] = {{"15.2", true, target, true},   {"14.7", true, target, true}, {"15.2", false, target, false},
                 {"15.2", true, "/", false},     {"15.7", true, target, false}, {"26.0", true, target, false},
                 {"14.8", true, target, false}};
    answerWith(std::nullopt);
    for (const auto& c : cases) {
        zrtest::ScopedMacOSVersion version(c.version);
        auto access = make();
        access->setAllowRootOption(c.allow);
        access->requestAccess(c.path, false, [](bool) {});
        ASSERT_TRUE(access->openPanelModel()) << c.version << " " << c.path;
        EXPECT_EQ(access->openPanelModel()->openPanel->accessoryView() != nullptr, c.accessory)
            << c.version << " " << c.path;
        // Lets the cancelled panel finish while this case's access object and version override
        // still exist.
        serveMain();
    }
}

// Pressing the button closes the first panel and passes its handler and its temporary flag to a
// new request for "/". The handler must hear only from that second request, and only once.
TEST_F(Requests, TheRootButtonHandsTheCompletionToARequestForTheRoot) {
    answerWith("/");
    auto access = make();
    access->setAllowRootOption(true);
    std::vector<bool> answers;
    access->requestAccess(target, true, [&](bool granted) { answers.push_back(granted); });
    auto accessory = access->openPanelModel()->openPanel->accessoryView();
    ASSERT_TRUE(accessory);
    // The button is the accessory's first subview and the label its second; the tests rely on that
    // order.
    auto button = std::dynamic_pointer_cast<NSButton>(accessory->subviews().at(0));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "Grant Whole Disk");
    // Sends the action as a click would. The button is disabled straight away, so a second press
    // cannot start another request.
    button->sendActionTo(button->action(), button->target());
    EXPECT_FALSE(button->isEnabled());
    serveMain();
    EXPECT_TRUE(answers.empty());  // the closed panel never answers
    // The root request follows after a delay on the manual clock, so serving the queue alone did
    // not start it. Moving on by 0.2 seconds is enough to make it due.
    clock.advance(0.2);
    serveMain();
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].currentFolder, "/");
    EXPECT_FALSE(access->openPanelModel());
    EXPECT_TRUE(access->storedBookmarks().empty());  // temporary, as asked
}

// Takes the button's path directly, with no handler to pass on. The current panel state must still
// end, and no root request may follow: the clock moves past the delay so that a wrongly scheduled
// one would show up as a second entry.
TEST_F(Requests, TheRootButtonEndsARequestThatNobodyWaitsFor) {
    answerWith("/");
    auto access = make();
    access->setAllowRootOption(true);
    access->requestAccess(target, false, nullptr);
    access->authRootPath(nullptr);
    clock.advance(0.2);
    serveMain();
    EXPECT_FALSE(access->openPanelModel());
    EXPECT_TRUE(requests.size() <= 1u);
}

// The button starts 20 points in and the label 10 points after its right edge. The accessory is 30
// points taller than the label, which leaves 15 above and below it, and both views are centred on
// its middle.
TEST_F(Requests, TheAccessoryLaysOutButtonAndLabelSideBySide) {
    auto access = make();
    access->setAllowRootOption(true);
    answerWith(std::nullopt);
    access->requestAccess(target, false, [](bool) {});
    auto accessory = access->openPanelModel()->openPanel->accessoryView();
    ASSERT_TRUE(accessory);
    auto button = accessory->subviews().at(0), label = accessory->subviews().at(1);
    EXPECT_EQ(button->frame().origin.x, 20);
    EXPECT_EQ(label->frame().origin.x, CGRectGetMaxX(button->frame()) + 10);
    EXPECT_EQ(accessory->frame().size.height, label->frame().size.height + 30);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(button->frame()), accessory->frame().size.height / 2);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(label->frame()), accessory->frame().size.height / 2);
    auto window = NSWindow::create({{0, 0}, accessory->frame().size});
    window->contentView()->addSubview(accessory);
    // Set before drawing, and the same factor goes to pixelAtPoint below, which has to turn points
    // into pixels of this snapshot.
    window->setBackingScaleFactor(2);
    window->display();
    auto look = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(look, "file-access-accessory"));
    // The accent-coloured button face in the button's middle.
    auto face = zrtest::pixelAtPoint(look, CGRectGetMidX(button->frame()), CGRectGetMidY(button->frame()), 2);
    EXPECT_GT(face.b, face.r);
    // Finishes the cancelled request while the fixture that its hook refers to is still there.
    serveMain();
}

}  // namespace
