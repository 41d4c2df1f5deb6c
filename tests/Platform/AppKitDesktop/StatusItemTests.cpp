/*
 * Puts a status item on the fixture's session bus and checks where it shows and what a click on it
 * reports. Two connections play the two sides: the bar and its item speak through one, the fake
 * tray and the test's own calls through the other, so property reads and clicks cross the bus as a
 * real tray's would. Both sides are served by the main run loop, which is why the tests turn it
 * until a state is reached. Screen frame, work area and thickness come from static providers that
 * outlast a test and have to be cleared again. The last two tests use the pixmap function and the
 * bar's thickness without a bus.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>

#include "AppKit/DesktopAppearance.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSStatusBar.h"
#include "AppKit/NSStatusItem.h"
#include "AppKit/StatusIconPixmaps.h"
#include "AppKit/StatusNotifierItem.h"
#include "DesktopBus.h"
#include "FakePortal.h"
#include "FakeTray.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

using desktoptest::FakeTray;

// A template picture: an opaque disc in the left half of a 20 x 20 square.
std::shared_ptr<NSImage> templateImage() {
    auto cg = CGBitmapContextCreate(nullptr, 20, 20, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                    kCGImageAlphaPremultipliedFirst);
    // The fill is black, so a light pixel found later can only come from the tint and not from the
    // picture's own colour.
    cg->setFillColor(CGColor{0, 0, 0, 1});
    // Columns 0 to 9 are filled over the full height and the rest keeps alpha 0, which gives the
    // tests one opaque and one transparent half to sample.
    cg->fill(CGRectMake(0, 0, 10, 20));
    auto image = NSImage::initWithCGImage(cg->makeImage(), {20, 20});
    image->setTemplate(true);
    return image;
}

// Target of the button's action. It keeps a running count of clicks, while the frame is
// overwritten by each click, so a test has to compare it before it sends the next one.
struct ClickRecorder : NSObject {
    int clicks = 0;
    CGRect buttonFrameOnScreen{};
};

// The action casts its target without a check, so it must be paired with a ClickRecorder, as
// makeItem() does.
NSControlAction recordClick() {
    return [](NSObject& target, const std::shared_ptr<NSControl>& sender) {
        auto& recorder = static_cast<ClickRecorder&>(target);
        ++recorder.clicks;
        // What the status item's owner computes: the button's rectangle on
        // screen through its window.
        auto window = sender->window();
        // A failed assertion leaves just this lambda. The click is already counted by then, so the
        // waiting test goes on and finds the old frame.
        ASSERT_TRUE(window);
        // Converting to a null view gives window coordinates, which the window then moves to its
        // place on the screen.
        recorder.buttonFrameOnScreen =
            window->convertRectToScreen(sender->convertRectToView(sender->bounds(), nullptr));
    };
}

// Fixture with a bar on one connection and room for a tray on the other. The tray itself is made
// by each test, since whether and when it appears is what the tests vary.
class StatusItem : public desktoptest::DesktopBus {
protected:
    void SetUp() override {
        DesktopBus::SetUp();
        // A fixed 1920 x 1080 screen makes the expected frames plain arithmetic, whatever display
        // the test runs on.
        NSStatusBar::setMainScreenFrameProvider([] { return std::optional(CGRectMake(0, 0, 1920, 1080)); });
        appConnection_ = connect();
        trayConnection_ = connect();
        // Without a connection the appearance has no portal to ask; the test about the dark
        // desktop replaces both this object and the bar.
        appearance_ = DesktopAppearance::create(nullptr);
        bar_ = NSStatusBar::create(appConnection_, appearance_);
    }
    void TearDown() override {
        // The item goes first, while the screen provider and the bus fixture are still in place.
        // The provider is static and would otherwise reach into later tests.
        item_.reset();
        NSStatusBar::setMainScreenFrameProvider(nullptr);
        DesktopBus::TearDown();
    }
    std::shared_ptr<NSStatusItem> makeItem() {
        item_ = bar_->statusItemWithLength(NSSquareStatusItemLength);
        item_->button()->setImage(templateImage());
        item_->button()->setTarget(recorder_);
        item_->button()->setAction(recordClick());
        return item_;
    }
    // The name is built from the process id and the item's number, so process 4711 gives
    // "org.kde.StatusNotifierItem-4711-1". The fixed 1 holds because a test here makes a single
    // item.
    std::string itemService() const { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

    std::shared_ptr<DBusConnection> appConnection_, trayConnection_;
    std::shared_ptr<DesktopAppearance> appearance_;
    std::shared_ptr<NSStatusBar> bar_;
    std::shared_ptr<NSStatusItem> item_;
    std::shared_ptr<ClickRecorder> recorder_ = std::make_shared<ClickRecorder>();
};

TEST_F(StatusItem, RegistersWithTheTrayAndServesItsProperties) {
    FakeTray tray(trayConnection_, true);
    ASSERT_TRUE(tray.owned);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    ASSERT_EQ(tray.registrations.size(), 1u);
    EXPECT_EQ(tray.registrations[0].service, itemService());
    // The registration has to arrive over the application's connection, not over the one the tray
    // listens on.
    EXPECT_EQ(tray.registrations[0].sender, appConnection_->uniqueName());
    EXPECT_FALSE(item->isStandInShown());

    struct Texts {
        const char* name;
        const char* value;
    };
    // Properties.Get takes the interface and the property name, and its reply wraps the value in a
    // variant, hence the "v" before the inner type.
    for (auto [name, value] : {Texts{"Category", "ApplicationStatus"}, Texts{"Status", "Active"}}) {
        std::string got;
        EXPECT_TRUE(call(trayConnection_, itemService(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                         "Get", [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.kde.StatusNotifierItem", name); },
                         [&](sd_bus_message* m) {
                             const char* text = nullptr;
                             int r = sd_bus_message_read(m, "v", "s", &text);
                             // The string belongs to the message, so it is copied before the reply
                             // goes away.
                             if (text) got = text;
                             return r;
                         }));
        EXPECT_EQ(got, value) << name;
    }
    // Starts at 1 so that a reply that was never read cannot pass for the expected 0. sd-bus
    // stores a boolean in an int, not in a bool.
    int isMenu = 1;
    EXPECT_TRUE(call(trayConnection_, itemService(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                     [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.kde.StatusNotifierItem", "ItemIsMenu"); },
                     [&](sd_bus_message* m) { return sd_bus_message_read(m, "v", "b", &isMenu); }));
    EXPECT_EQ(isMenu, 0);

    std::vector<std::pair<int, std::size_t>> pixmaps;  // (side, bytes)
    std::size_t opaque = 0;
    EXPECT_TRUE(call(trayConnection_, itemService(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                     [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.kde.StatusNotifierItem", "IconPixmap"); },
                     [&](sd_bus_message* m) {
                         // The value is a variant holding an array of (width, height, bytes)
                         // structures, and each level has to be entered before its content can be
                         // read.
                         int r = sd_bus_message_enter_container(m, 'v', "a(iiay)");
                         if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "(iiay)");
                         // Entering returns 0 at the end of the array, which ends the loop without
                         // counting as an error.
                         while (r >= 0 && sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
                             std::int32_t w = 0, h = 0;
                             const void* bytes = nullptr;
                             std::size_t size = 0;
                             sd_bus_message_read(m, "ii", &w, &h);
                             sd_bus_message_read_array(m, 'y', &bytes, &size);
                             EXPECT_EQ(w, h);
                             pixmaps.emplace_back(w, size);
                             // Steps from pixel to pixel over the alpha byte, which comes first of
                             // the four.
                             for (std::size_t i = 0; i < size; i += 4)
                                 if (static_cast<const std::uint8_t*>(bytes)[i] > 200) ++opaque;
                             sd_bus_message_exit_container(m);
                         }
                         return r;
                     }));
    std::vector<std::pair<int, std::size_t>> expected;
    // Four bytes a pixel: a side of 16 needs 16 * 16 * 4 = 1024 bytes. The comparison also fixes
    // the order of the sizes.
    for (int side : kStatusIconSizes) expected.emplace_back(side, std::size_t(side) * side * 4);
    EXPECT_EQ(pixmaps, expected);
    EXPECT_GT(opaque, 0u);
}

// A tray method and the place of the click in desktop pixels, with y growing downwards.
struct ClickCase {
    const char* method;
    std::int32_t x, y;
};

class StatusItemClick : public StatusItem, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(StatusItemClick, ATrayClickSendsTheActionWithTheIconAroundTheClick) {
    const auto& c = GetParam();
    FakeTray tray(trayConnection_, true);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    // All three methods take the same two coordinates and have to end in the same action, so a
    // right or middle click acts like a left one.
    EXPECT_TRUE(call(trayConnection_, itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", c.method,
                     [&](sd_bus_message* m) { return sd_bus_message_append(m, "ii", c.x, c.y); }, nullptr));
    ASSERT_TRUE(zrtest::runMainUntil([&] { return recorder_->clicks == 1; }));
    // Desktop pixels from the top left become screen points from the bottom
    // left of the 1080-point screen; the icon is a 24-point square around.
    CGRect expected = CGRectMake(c.x - 12, 1080 - c.y - 12, 24, 24);
    EXPECT_TRUE(CGRectEqualToRect(recorder_->buttonFrameOnScreen, expected));
    EXPECT_FALSE(item->isStandInShown());
}

INSTANTIATE_TEST_SUITE_P(Desktop, StatusItemClick,
                         ::testing::Values(ClickCase{"Activate", 1800, 12}, ClickCase{"SecondaryActivate", 40, 1070},
                                           ClickCase{"ContextMenu", 960, 540}),
                         [](const auto& info) { return std::string(info.param.method); });

TEST_F(StatusItem, ATrayThatGivesNoPositionHasTheIconOverTheWorkAreasTopRightCorner) {
    FakeTray tray(trayConnection_, true);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    // A click at (0, 0) stands for a tray that does not know the position, so the frame has to
    // come from the screen instead.
    auto activate = [&] {
        return call(trayConnection_, itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                    [&](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 0, 0); }, nullptr);
    };
    // Without a work area, the screen's top right corner.
    EXPECT_TRUE(activate());
    ASSERT_TRUE(zrtest::runMainUntil([&] { return recorder_->clicks == 1; }));
    // x is 1920 - 24 = 1896, and the square's bottom edge lies on the screen's top edge at 1080,
    // not below it.
    EXPECT_TRUE(CGRectEqualToRect(recorder_->buttonFrameOnScreen, CGRectMake(1896, 1080, 24, 24)));
    // A panel along the top and one on the right leave this work area.
    NSStatusBar::setMainWorkAreaProvider([] { return std::optional(CGRectMake(0, 0, 1880, 1050)); });
    EXPECT_TRUE(activate());
    ASSERT_TRUE(zrtest::runMainUntil([&] { return recorder_->clicks == 2; }));
    // The same rule applied to the work area: 1880 - 24 = 1856, with the bottom edge at 1050.
    EXPECT_TRUE(CGRectEqualToRect(recorder_->buttonFrameOnScreen, CGRectMake(1856, 1050, 24, 24)));
    // Cleared here because TearDown() resets just the screen frame provider.
    NSStatusBar::setMainWorkAreaProvider(nullptr);
}

TEST_F(StatusItem, ScrollingDoesNothing) {
    FakeTray tray(trayConnection_, true);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    EXPECT_TRUE(call(trayConnection_, itemService(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll",
                     [](sd_bus_message* m) { return sd_bus_message_append(m, "is", 3, "vertical"); }, nullptr));
    // There is no event to wait for when nothing should happen, so a few short turns give an
    // unwanted click time to arrive.
    for (int i = 0; i < 5; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    EXPECT_EQ(recorder_->clicks, 0);
}

TEST_F(StatusItem, WithoutATrayAStandInWindowAtTheTopRightTakesTheClick) {
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isStandInShown(); }));
    auto window = item->button()->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRectMake(1896, 1056, 24, 24)));
    EXPECT_EQ(window->styleMask(), NSWindowStyleMaskBorderless);
    // The window is drawn before the snapshot so that there are pixels to look at.
    window->display();
    auto shot = window->snapshot();
    zrtest::savePNG(shot, "status-stand-in");
    // The disc half of the template picture shows, the other half not.
    EXPECT_GT(zrtest::pixelAtPoint(shot, 6, 12).a, 100);
    EXPECT_EQ(zrtest::pixelAtPoint(shot, 20, 12).a, 0);
    // The click is a press and a release at the centre of the 24-point window. The action runs
    // within the delivery, so the count is checked without turning the run loop.
    window->deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseDown, {12, 12}, 0, 0, window));
    window->deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseUp, {12, 12}, 0, 0, window));
    EXPECT_EQ(recorder_->clicks, 1);
    EXPECT_TRUE(CGRectEqualToRect(recorder_->buttonFrameOnScreen, CGRectMake(1896, 1056, 24, 24)));
}

TEST_F(StatusItem, ATrayThatComesLaterTakesTheItemOver) {
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isStandInShown(); }));
    FakeTray tray(trayConnection_, true);
    ASSERT_TRUE(tray.owned);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    EXPECT_EQ(tray.registrations.size(), 1u);
    EXPECT_FALSE(item->isStandInShown());
}

TEST_F(StatusItem, AWatcherWithoutAHostLeavesTheStandInUntilAHostComes) {
    FakeTray tray(trayConnection_, false);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isStandInShown(); }));
    // The item registers with the watcher even without a host, but registration alone does not
    // count as being in the tray; that takes a host to draw it.
    EXPECT_EQ(tray.registrations.size(), 1u);
    tray.hostAppears();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    EXPECT_FALSE(item->isStandInShown());
}

TEST_F(StatusItem, HidingAndRemovingTakeItOffTheTrayAndTheScreen) {
    FakeTray tray(trayConnection_, true);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    item->setVisible(false);
    // Hiding takes effect at once, with no turn of the run loop in between.
    EXPECT_FALSE(item->isInTray());
    EXPECT_FALSE(item->isStandInShown());
    // The bus itself is asked whether the item's name is still owned, which shows that the item
    // left the bus and did not just change its own flag.
    bool released = false;
    EXPECT_TRUE(call(trayConnection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", itemService().c_str()); },
                     [&](sd_bus_message* m) {
                         int has = 1;
                         int r = sd_bus_message_read(m, "b", &has);
                         released = !has;
                         return r;
                     }));
    EXPECT_TRUE(released);
    item->setVisible(true);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    // Showing the item again is a second registration, since hiding gave the name up.
    EXPECT_EQ(tray.registrations.size(), 2u);
    bar_->removeStatusItem(item);
    EXPECT_FALSE(item->isInTray());
    // Once removed from the bar, an item stays away even when it is made visible.
    item->setVisible(true);
    EXPECT_FALSE(item->isStandInShown());
}

TEST_F(StatusItem, ANewImageTellsTheTray) {
    FakeTray tray(trayConnection_, true);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    int newIcons = 0;
    // Listening starts once the item is in the tray, so the count is about the new image set
    // below.
    ASSERT_TRUE(trayConnection_->addMatch("type='signal',interface='org.kde.StatusNotifierItem',member='NewIcon'",
                                          [&](sd_bus_message*) { ++newIcons; }));
    item->button()->setImage(templateImage());
    EXPECT_TRUE(zrtest::runMainUntil([&] { return newIcons == 1; }));
}

TEST_F(StatusItem, TheDesktopTurningDarkRepaintsTheTrayIconLight) {
    FakeTray tray(trayConnection_, true);
    // The order matters: the portal must answer before the appearance reads it, and the bar must
    // be made anew because the one from SetUp() holds the appearance without a portal. Scheme 2
    // asks for a light desktop, 1 for a dark one.
    desktoptest::FakePortal portal(connect(), 2);
    ASSERT_TRUE(portal.owned);
    appearance_ = DesktopAppearance::create(appConnection_);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return appearance_->hasReadPortal(); }));
    bar_ = NSStatusBar::create(appConnection_, appearance_);
    auto item = makeItem();
    ASSERT_TRUE(zrtest::runMainUntil([&] { return item->isInTray(); }));
    int newIcons = 0;
    ASSERT_TRUE(trayConnection_->addMatch("type='signal',interface='org.kde.StatusNotifierItem',member='NewIcon'",
                                          [&](sd_bus_message*) { ++newIcons; }));
    // The red channel of the first pixmap's pixel (2, 8), inside the disc.
    auto discRed = [&] {
        int red = -1;
        call(trayConnection_, itemService(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.kde.StatusNotifierItem", "IconPixmap"); },
             [&](sd_bus_message* m) {
                 int r = sd_bus_message_enter_container(m, 'v', "a(iiay)");
                 if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "(iiay)");
                 // Enters just the first structure of the array, so one size speaks for the whole
                 // set.
                 if (r >= 0) r = sd_bus_message_enter_container(m, 'r', "iiay");
                 std::int32_t w = 0, h = 0;
                 const void* bytes = nullptr;
                 std::size_t size = 0;
                 if (r >= 0) r = sd_bus_message_read(m, "ii", &w, &h);
                 if (r >= 0) r = sd_bus_message_read_array(m, 'y', &bytes, &size);
                 // The size is checked before indexing. With a width of 16 the red byte of (2, 8)
                 // is at (8 * 16 + 2) * 4 + 1 = 521, and alpha sits one byte before it.
                 if (r >= 0 && size == std::size_t(w) * h * 4)
                     red = static_cast<const std::uint8_t*>(bytes)[(8 * w + 2) * 4 + 1];
                 return r;
             });
        return red;
    };
    EXPECT_LT(discRed(), 15);
    portal.changeScheme(1);
    // The signal says that the icon changed; the pixels are then fetched again, as a tray would
    // do.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return newIcons == 1; }));
    EXPECT_GT(discRed(), 240);
}

TEST(StatusIconPixmaps, TheTintFollowsTheDesktopAndTransparencyStays) {
    auto image = templateImage();
    auto dark = StatusIconPixmaps(image, true);
    auto light = StatusIconPixmaps(image, false);
    ASSERT_EQ(dark.size(), std::size(kStatusIconSizes));
    ASSERT_EQ(light.size(), dark.size());
    // Pixel (2, 8) of the 16-pixel picture lies in the disc's half, (13, 8)
    // outside it; ARGB in network order.
    auto at = [](const StatusIconPixmap& p, int x, int y) { return &p.argb[std::size_t((y * p.width + x) * 4)]; };
    const std::uint8_t* onDark = at(dark[0], 2, 8);
    const std::uint8_t* onLight = at(light[0], 2, 8);
    EXPECT_GT(onDark[0], 200);
    EXPECT_GT(onDark[1], 240);  // light picture on a dark desktop
    EXPECT_GT(onLight[0], 200);
    EXPECT_LT(onLight[1], 15);  // dark picture on a light desktop
    EXPECT_EQ(at(dark[0], 13, 8)[0], 0);
    // No image gives an empty list, not a set of blank pictures.
    EXPECT_TRUE(StatusIconPixmaps(nullptr, true).empty());
}

TEST(StatusBar, ThicknessComesFromTheWindowSystemWithADefault) {
    auto bar = NSStatusBar::create(nullptr, nullptr);
    EXPECT_EQ(bar->thickness(), 24);
    NSStatusBar::setThicknessProvider([] { return CGFloat(30); });
    EXPECT_EQ(bar->thickness(), 30);
    // Zero, negative, huge and non-finite thicknesses all fall back to 24, so a bad answer from
    // the window system never reaches the layout.
    for (CGFloat broken : {CGFloat(0), CGFloat(-5), CGFloat(1e9), std::numeric_limits<CGFloat>::quiet_NaN(),
                           std::numeric_limits<CGFloat>::infinity()}) {
        // The bar exists already when the provider changes, so it has to ask on each call and not
        // keep the first answer.
        NSStatusBar::setThicknessProvider([broken] { return broken; });
        EXPECT_EQ(bar->thickness(), 24) << broken;
    }
    NSStatusBar::setThicknessProvider(nullptr);
    EXPECT_EQ(bar->thickness(), 24);
}

}  // namespace
