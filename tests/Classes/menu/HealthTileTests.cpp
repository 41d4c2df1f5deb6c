// The health tile: the model name read from the profiler's output, the
// picture chosen for it, the lookup off the main thread, the dot, message,
// tool tip and button, and where the button's action leads.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSImage.h"
#include "AppManager/NotificationNames.h"
#include "AppManager/ZrURLScheme.h"
#include "menu/view/HealthPicture.h"
#include "menu/view/HealthView.h"
#include "NSObject/Notifications.h"
#include "NSString/StringLocal.h"
#include "NSView/ViewLayer.h"
#include "PanelTestSupport.h"
#include "TitlePressTesting.h"
#include "ZrKit/OS.h"

namespace {

TEST(HealthPicture, TheModelNameIsTheLastPieceOfTheFirstModelLine) {
    // Blanks and line endings round the name are dropped, and after several colons the last piece
    // counts, so "A: B: Model Name: Mac Studio" gives "Mac Studio". A line that stops at the colon
    // gives "Model Name" itself, while one with a space after the colon gives an empty name.
    struct Case {
        std::optional<std::string> output;
        // No value means that no model line was found, which is different from a line whose name
        // is empty.
        std::optional<std::string> model;
    } cases[] = {
        {"Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Air\n      Model Identifier: X\n", "MacBook Air"},
        {"   Model Name: Mac mini  \r\n", "Mac mini"},
        {"Model Name: iMac\nModel Name: Mac Pro\n", "iMac"},
        {"A: B: Model Name: Mac Studio", "Mac Studio"},
        {"Model Name:", "Model Name"},
        {"Model Name: ", ""},
        {"Model: MacBook\n", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(health_picture::modelName(c.output), c.model) << c.output.value_or("<none>");
}

TEST(HealthPicture, ModelsMatchExactlyAndMissingImagesFallBack) {
    // Images of this imagined application.
    const std::vector<std::string> images = {"MacBookAir_os_15", "iMac_default", "Macmini_default", "MacStudio_default",
                                             "MacPro_default", "MacBookNEO_default", "iMac_os_13", "MacBookAir_os_27"};
    // The rule asks this function whether a picture exists, so it is tested against the list above
    // and not against the bundle's real images.
    auto exists = [&](const std::string& name) { return std::find(images.begin(), images.end(), name) != images.end(); };
    // A picture for the exact system version wins, then the model's default, then
    // MacBookAir_os_27. The iMac shows the first two: version 13 has iMac_os_13, while the iMac
    // Pro on 14 has no picture of its own version and gets iMac_default. "macbook air" on 15
    // misses MacBookAir_os_15 because letter case counts.
    struct Case {
        std::optional<std::string> model;
        long major;
        std::string picture;
    } cases[] = {
        {"MacBook Air", 15, "MacBookAir_os_15"},
        {"MacBook Air", 14, "MacBookAir_os_27"},
        {"MacBook Pro", 15, "MacBookAir_os_27"},
        {"iMac Pro", 14, "iMac_default"},
        {"iMac", 13, "iMac_os_13"},
        {"Mac mini", 11, "Macmini_default"},
        {"Mac Studio", 26, "MacStudio_default"},
        {"Mac Pro", 26, "MacPro_default"},
        {"MacBook", 26, "MacBookNEO_default"},
        {"MacBook Neo", 26, "MacBookNEO_default"},
        {"macbook air", 15, "MacBookAir_os_27"},
        {"Mac", 15, "MacBookAir_os_27"},
        {std::nullopt, 15, "MacBookAir_os_27"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(health_picture::pictureName(c.model, c.major, exists), c.picture) << c.model.value_or("<none>");
    // With no pictures at all even the iMac ends at the universal one.
    EXPECT_EQ(health_picture::pictureName("iMac", 14, [](const std::string&) { return false; }), "MacBookAir_os_27");
}

// Fixture that replaces the outside world of the tile and of the command facility with functions
// that record. Tests set `model` and `installed` as input, act on a tile from makeTile, and read
// the other lists as output, so no application or page is really opened.
class HealthTile : public paneltest::ProgramBundle {
protected:
    void SetUp() override {
        ProgramBundle::SetUp();
        // The functions are given by position: is this application installed, launch it, open this
        // page, the model name, the computer's name. They must be in place before a tile is
        // created, because creating one starts the lookup that uses them.
        HealthView::setWorkspaceForTesting({
            [this](const std::string& id) {
                asked.push_back(id);
                return std::find(installed.begin(), installed.end(), id) != installed.end();
            },
            [this](const std::string& id) { launched.push_back(id); },
            [this](const NSURLPtr& url) { opened.push_back(url->absoluteString()); },
            [this] { return model; },
            [] { return std::string("Studio Machine"); },
        });
        // The first function names an application for every URL, so a command always finds a
        // receiver. The second records the URL and whether the receiver would be brought to the
        // front, at the same index in both lists.
        ZrURLScheme::setWorkspaceForTesting({
            [](const NSURLPtr&) -> NSURLPtr { return NSURL::fileURLWithPath("/usr/share/applications/main.desktop"); },
            [this](const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr& configuration) {
                commands.push_back(url->absoluteString());
                activated.push_back(configuration->activates());
            },
        });
    }
    void TearDown() override {
        // The recording functions hold a pointer to this fixture, so they are taken out before it
        // is destroyed.
        HealthView::setWorkspaceForTesting({});
        ZrURLScheme::setWorkspaceForTesting({});
        ProgramBundle::TearDown();
    }
    // Creates a tile and returns once its lookup is finished, turning the main run loop meanwhile.
    // If ten seconds pass first, the tile is returned as it is and the caller's own checks fail.
    std::shared_ptr<HealthView> makeTile() {
        auto tile = HardwareBoxView::create<HealthView>({{0, 0}, {420, 110}});
        // The limit is real time, so the wait also ends in tests that hold the animation clock by
        // hand.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!tile->lookupTask()->isFinished() && std::chrono::steady_clock::now() < until) zrtest::pumpMainRunLoop(1);
        // One more turn of the loop delivers an answer that was queued for the main thread just as
        // the task finished.
        zrtest::pumpMainRunLoop();
        return tile;
    }
    // The message comes last here so that it can be left out, while the Result itself takes it
    // between status and action.
    static HealthChecker::Result result(HealthChecker::Status status, HealthChecker::Action action,
                                        std::string message = "Low disk space") {
        return {status, std::move(message), action};
    }

    // Read by the lookup through the fixture's function, so a test sets it before calling
    // makeTile. No value stands for a model that could not be read.
    std::optional<std::string> model = "Mac mini";
    // `installed` is what the test provides; the others fill up in the order of the calls.
    std::vector<std::string> installed, asked, launched, opened, commands;
    std::vector<bool> activated;
};

TEST_F(HealthTile, BeforeAnyResultAndAfterTheLookup) {
    // Created directly and not through makeTile, so the main run loop has not turned and the
    // lookup's answer cannot have reached the tile yet.
    auto tile = HardwareBoxView::create<HealthView>({{0, 0}, {420, 110}});
    // Until the lookup arrives: the universal picture and no name.
    EXPECT_EQ(tile->iconView()->image(), NSImage::imageNamed("MacBookAir_os_27"));
    EXPECT_EQ(tile->osVersionLabel()->stringValue(), "MacOS " + OS::currentVersion());
    EXPECT_TRUE(tile->scanBtn()->isHidden());
    EXPECT_EQ(tile->infoView()->infoLabel()->stringValue(), "");
    // Colour parts run from 0 to 1, so they are scaled back to 255 and compared with a small
    // tolerance for rounding.
    CGColor dot = zr::bgColor(*tile->infoView()->colorView())->CGColor();
    EXPECT_NEAR(dot.red * 255, 255, 1e-6);
    EXPECT_NEAR(dot.green * 255, 146, 1e-6);
    tile = makeTile();
    EXPECT_EQ(tile->iconView()->image(), NSImage::imageNamed("Macmini_default"));
    EXPECT_EQ(tile->titleLabel()->stringValue(), "Studio Machine");
    // The next tile's lookup finds no model, so it keeps the universal picture.
    model.reset();
    EXPECT_EQ(makeTile()->iconView()->image(), NSImage::imageNamed("MacBookAir_os_27"));
}

TEST_F(HealthTile, AResultSetsDotMessageTipAndButtonTitle) {
    auto tile = makeTile();
    // The dot's colour follows the status alone and the button's title follows the action alone.
    // The action `none` shares the title of smartScan, just as it shares its command when clicked.
    struct Case {
        HealthChecker::Status status;
        HealthChecker::Action action;
        std::shared_ptr<NSColor> colour;
        std::string title;
    } cases[] = {
        {HealthChecker::Status::suggested, HealthChecker::Action::smartScan, NSColor::systemOrangeColor(), "Run Smart Scan"},
        {HealthChecker::Status::required, HealthChecker::Action::releaseMemory, NSColor::systemRedColor(), "Free Up Memory"},
        {HealthChecker::Status::normal, HealthChecker::Action::none, NSColor::systemGreenColor(), "Run Smart Scan"},
        {HealthChecker::Status::suggested, HealthChecker::Action::checkBattery, NSColor::systemOrangeColor(), "View Battery Health"},
    };
    // Far too long for the card: the label and the tool tip must still hold the whole text, and
    // the layout check below shows that it does not widen the info view.
    const std::string longMessage(300, 'w');
    for (const auto& c : cases) {
        tile->setHealthResult(result(c.status, c.action, longMessage));
        EXPECT_EQ(tile->infoView()->infoLabel()->stringValue(), longMessage);
        EXPECT_EQ(tile->infoView()->infoLabel()->toolTip(), longMessage);
        EXPECT_EQ(zr::bgColor(*tile->infoView()->colorView())->CGColor(), c.colour->CGColor());
        EXPECT_EQ(tile->scanBtn()->title(), zr::local(c.title));
        EXPECT_EQ(tile->scanBtn()->titleLabel()->stringValue(), zr::local(c.title));
        // Only hovering shows the button.
        EXPECT_TRUE(tile->scanBtn()->isHidden());
    }
    // No result leaves the card as it was.
    tile->setHealthResult(std::nullopt);
    EXPECT_EQ(tile->infoView()->infoLabel()->stringValue(), longMessage);
    EXPECT_EQ(tile->scanBtn()->title(), zr::local("View Battery Health"));

    tile->layoutSubtreeIfNeeded();
    tile->layout();
    // The picture is centred in the height of 110 (20 + 35 = 55), and the info view begins 10
    // after its right edge (10 + 70 + 10 = 90).
    EXPECT_EQ(tile->iconView()->frame(), (CGRect{{10, 20}, {70, 70}}));
    CGRect info = tile->infoView()->frame();
    EXPECT_DOUBLE_EQ(info.origin.x, 90);
    // At most 320 wide, whatever the message: the tile's width less 80 for the picture with its
    // left margin, and less 20.
    EXPECT_LE(info.size.width, 420 - 80 - 20);
    EXPECT_NEAR(CGRectGetMidY(info), 55, 0.6);
    // The title and the system version are placed from the info view, 5 before and 5 after it, so
    // they move with its height.
    EXPECT_NEAR(CGRectGetMaxY(tile->titleLabel()->frame()), info.origin.y - 5, 0.11);
    EXPECT_NEAR(tile->osVersionLabel()->frame().origin.y, CGRectGetMaxY(info) + 5, 0.11);
    // The button keeps to the corner: 20 in from the right edge (420 - 20) and 10 from the bottom
    // (110 - 10).
    EXPECT_NEAR(CGRectGetMaxX(tile->scanBtn()->frame()), 400, 0.11);
    EXPECT_NEAR(CGRectGetMaxY(tile->scanBtn()->frame()), 100, 0.11);
}

TEST_F(HealthTile, HoverFadesTheButtonInAndOut) {
    ScopedManualClock clock;
    auto tile = makeTile();
    tile->setHealthResult(result(HealthChecker::Status::suggested, HealthChecker::Action::smartScan));
    std::vector<bool> told;
    tile->setMouseHoverHandler([&](bool hover) { told.push_back(hover); });
    tile->mouseHover(true);
    // Long enough for the fade to finish. On the way out this matters, as the button is hidden
    // only at the end of the fade.
    zrtest::advanceAndTick(clock, 0.7);
    EXPECT_FALSE(tile->scanBtn()->isHidden());
    tile->mouseHover(false);
    zrtest::advanceAndTick(clock, 0.7);
    EXPECT_TRUE(tile->scanBtn()->isHidden());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(HealthTile, APressOnTheButtonsWordsThroughTheWindowRunsItsAction) {
    ScopedManualClock clock;
    auto tile = makeTile();
    auto window = NSWindow::create({{0, 0}, {420, 110}});
    // The press is sent through the window, so the tile must be in its view tree. The words are a
    // label of their own on the button, and a press that lands there has to reach the button.
    window->contentView()->addSubview(tile);
    tile->setHealthResult(result(HealthChecker::Status::suggested, HealthChecker::Action::smartScan));
    paneltest::hoverAndPressTitle(*window, clock, *tile->scanBtn());
    // Exactly one command: a press on the words must not be counted twice.
    EXPECT_EQ(commands, (std::vector<std::string>{"velmoraoffline://function/smartScan?"}));
}

TEST_F(HealthTile, TheButtonLeadsWhereTheVerdictSays) {
    auto tile = makeTile();
    // Before a result a click does nothing.
    paneltest::click(*tile->scanBtn());
    EXPECT_TRUE(commands.empty());

    for (auto action : {HealthChecker::Action::smartScan, HealthChecker::Action::none}) {
        tile->setHealthResult(result(HealthChecker::Status::suggested, action));
        paneltest::click(*tile->scanBtn());
    }
    // The command facility writes an empty query for a command without items.
    EXPECT_EQ(commands, (std::vector<std::string>{"velmoraoffline://function/smartScan?", "velmoraoffline://function/smartScan?"}));
    // Neither command brings the main application to the front.
    EXPECT_EQ(activated, (std::vector<bool>{false, false}));

    // These shared pointers keep each sender alive, which here is the tile itself.
    std::vector<std::shared_ptr<NSObject>> senders;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NotificationNameReleaseRAM, {}, nullptr, [&](const NSNotificationPtr& n) {
            senders.push_back(n->object().asObject());
        });
    tile->setHealthResult(result(HealthChecker::Status::required, HealthChecker::Action::releaseMemory));
    paneltest::click(*tile->scanBtn());
    // Removed before the assertion below, which leaves the test when it fails. The observer refers
    // to a local list and must not outlive it.
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0].get(), tile.get());
    // Lets go of the tile; otherwise it would survive the reset at the end and the expiry check
    // would fail.
    senders.clear();

    tile->setHealthResult(result(HealthChecker::Status::suggested, HealthChecker::Action::checkBattery));
    // The two applications are tried in order and the search stops at the first one installed, so
    // with both present the second is never asked about. With neither, the web page opens instead.
    struct Case {
        std::vector<std::string> installed, asked, launched, opened;
    } cases[] = {
        {{"cn.ostrivel.Cellwise", "com.Quarnix.CellwiseOffline"}, {"cn.ostrivel.Cellwise"}, {"cn.ostrivel.Cellwise"}, {}},
        {{"com.Quarnix.CellwiseOffline"}, {"cn.ostrivel.Cellwise", "com.Quarnix.CellwiseOffline"}, {"com.Quarnix.CellwiseOffline"}, {}},
        {{}, {"cn.ostrivel.Cellwise", "com.Quarnix.CellwiseOffline"}, {}, {"https://www.quarnix.com/cellwise.html"}},
    };
    for (const auto& c : cases) {
        installed = c.installed;
        // Each case compares the calls of one click, so the records of the case before are
        // emptied.
        asked.clear();
        launched.clear();
        opened.clear();
        paneltest::click(*tile->scanBtn());
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(launched, c.launched);
        EXPECT_EQ(opened, c.opened);
    }
    // A click after the tile has gone does nothing.
    auto button = tile->scanBtn();
    std::weak_ptr<HealthView> gone = tile;
    tile.reset();
    // If something else still held the tile, the last click would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(gone.expired());
    // The last case left its page in the list. `installed` is still empty, so a click that did
    // work would add that page again and be noticed.
    opened.clear();
    paneltest::click(*button);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
