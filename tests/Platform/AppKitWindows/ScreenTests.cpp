// Screens from XRandR, the work area and Xft.dpi, and their changes.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <cstring>

#include "AppKit/NSImage.h"

namespace x11test {
namespace {

// Drives NSScreen through the same root-window properties a desktop would set: a test writes
// _NET_WORKAREA or the resource string from the client's side, waits for the change to be noticed,
// then checks points, scales and pixels. The expected numbers rest on a single 1280 x 800 root. X
// counts y down from the top and the AppKit side counts up from the bottom, so many expectations
// are 800 minus something.
class ScreenTest : public WindowSystemTest {
protected:
    // The properties are deleted before the base class tears down, while the client is still there
    // to do it. A work area or dpi left behind would change the first values the next test reads.
    void TearDown() override {
        // The server outlives the test: leave its root as it was.
        if (client) {
            XDeleteProperty(client->display(), client->root(), XInternAtom(client->display(), "_NET_WORKAREA", False));
            XDeleteProperty(client->display(), client->root(), XA_RESOURCE_MANAGER);
            client->sync();
        }
        WindowSystemTest::TearDown();
    }
    void setWorkArea(long x, long y, long w, long h) {
        // Xlib takes the data of a 32-bit format property as an array of long, even where long has
        // 64 bits, so the element type must stay long. The 4 passed below counts elements, not
        // bytes. The values are root pixels, with y measured from the top.
        long v[4] = {x, y, w, h};
        XChangeProperty(client->display(), client->root(), XInternAtom(client->display(), "_NET_WORKAREA", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(v), 4);
        client->sync();
    }
    // Replaces the whole resource string, so entries of an earlier call are gone. The length
    // leaves out the terminating zero.
    void setResources(const char* text) {
        XChangeProperty(client->display(), client->root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
        client->sync();
    }
    // The observer captures this, so a test that calls this removes the tokens at its end, before
    // the fixture goes.
    void countChanges() {
        tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            NSApplicationDidChangeScreenParametersNotification, Any(), nullptr,
            [this](const NSNotificationPtr&) { ++changes_; }));
    }
    // Notifications since countChanges(), not reset within a test: waiting for >= 1 only works for
    // the first change.
    int changes_ = 0;
    std::vector<std::shared_ptr<NSObject>> tokens_;
};

void expectRect(CGRect r, CGRect want) {
    EXPECT_DOUBLE_EQ(r.origin.x, want.origin.x);
    EXPECT_DOUBLE_EQ(r.origin.y, want.origin.y);
    EXPECT_DOUBLE_EQ(r.size.width, want.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, want.size.height);
}

TEST_F(ScreenTest, TheServersScreenInPoints) {
    auto screens = NSScreen::screens();
    ASSERT_EQ(screens.size(), 1u);
    auto s = screens[0];
    expectRect(s->frame(), {{0, 0}, {1280, 800}});
    expectRect(s->visibleFrame(), {{0, 0}, {1280, 800}});
    EXPECT_DOUBLE_EQ(s->backingScaleFactor(), 1);
    auto main = NSScreen::mainScreen();
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isEqual(s.get()));
    auto d = s->deviceDescription();
    ASSERT_EQ(d.count("NSScreenNumber"), 1u);
    auto number = d.at("NSScreenNumber").asUnsigned();
    ASSERT_TRUE(number);
    EXPECT_GT(*number, 0u);
    // The virtual server's output is no built-in panel.
    EXPECT_EQ(CGDisplayIsBuiltin(static_cast<CGDirectDisplayID>(*number)), 0u);
    // A number that belongs to no screen also answers 0.
    EXPECT_EQ(CGDisplayIsBuiltin(0xFFFFFFF0u), 0u);
    // No panel reserves room at the top: the platform's menu-bar height.
    EXPECT_DOUBLE_EQ(NSScreen::menuBarThickness(), 24);
}

TEST_F(ScreenTest, TheWorkAreaIsTheVisibleFrameAndChangesAreAnnounced) {
    countChanges();
    setWorkArea(0, 32, 1280, 718);  // a 32-pixel top panel, a 50-pixel dock
    ASSERT_TRUE(waitFor([&] { return changes_ >= 1; }));
    auto s = NSScreen::mainScreen();
    // The area ends at 32 + 718 = 750 pixels from the top, which leaves 800 - 750 = 50 below it:
    // the origin's y in points.
    expectRect(s->visibleFrame(), {{0, 50}, {1280, 718}});
    expectRect(s->frame(), {{0, 0}, {1280, 800}});
    EXPECT_DOUBLE_EQ(NSScreen::menuBarThickness(), 32);
    // A window centred on the screen stays inside what panels leave free.
    auto w = make({{0, 0}, {400, 300}}, NSWindowStyleMaskTitled);
    w->center();
    EXPECT_DOUBLE_EQ(w->frame().origin.x, 440);
    // Two thirds of the spare height go below the window: 418 * 2 / 3 is 278.67, floored to 278,
    // so y is 328. Across, (1280 - 400) / 2 is 440.
    EXPECT_DOUBLE_EQ(w->frame().origin.y, 50 + std::floor((718 - 300) * 2.0 / 3.0));
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t.get());
}

// The window is made at scale 1 and first shown at scale 2, then stays up while the scale drops
// back, so both an unshown and a shown window meet a change.
TEST_F(ScreenTest, XftDpiSetsTheBackingScale) {
    auto w = make({{100, 100}, {100, 50}}, NSWindowStyleMaskTitled);
    countChanges();
    setResources("Xft.antialias:\t1\nXft.dpi:\t192\n");
    ASSERT_TRUE(waitFor([&] { return changes_ >= 1; }));
    auto s = NSScreen::mainScreen();
    // 192 / 96 = 2, and the same 1280 x 800 pixels become 640 x 400 points.
    EXPECT_DOUBLE_EQ(s->backingScaleFactor(), 2);
    expectRect(s->frame(), {{0, 0}, {640, 400}});
    // A window shown now is twice its size in pixels, its bitmap too.
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    // The window's top edge is at 150 points, 300 pixels above the bottom of the root, hence 800 -
    // 300.
    EXPECT_EQ(rootRect(xid(w)), (X11Rect{200, 800 - 300, 200, 100}));
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 2);
    settle();
    ASSERT_TRUE(w->backingContext());
    EXPECT_EQ(w->backingContext()->width(), 200u);
    // Back to 96 dots per inch.
    setResources("Xft.dpi:\t96\n");
    // Waits on the scale itself, since changes_ is already at least 1 and would let the test run
    // on too early.
    ASSERT_TRUE(waitFor([&] { return NSScreen::mainScreen()->backingScaleFactor() == 1; }));
    EXPECT_DOUBLE_EQ(w->backingScaleFactor(), 1);
    settle();
    EXPECT_EQ(rootRect(xid(w)), (X11Rect{100, 800 - 150, 100, 50}));
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t.get());
}

TEST_F(ScreenTest, ImagesDrawnByHandTakeTheMainScreensScale) {
    // Pixels across an image of 10 x 5 points drawn with lockFocus.
    auto drawnWidth = [] {
        auto image = NSImage::initWithSize({10, 5});
        image->lockFocus();
        NSColor::redColor()->setFill();
        NSRectFillUsingOperation({{0, 0}, {10, 5}}, NSCompositingOperation::copy);
        image->unlockFocus();
        auto rep = image->representations().empty() ? nullptr : image->representations().front();
        // 0 stands for an image that got no representation, which fails the comparisons below.
        return rep ? rep->pixelsWide() : 0;
    };
    EXPECT_EQ(drawnWidth(), 10u);
    countChanges();
    setResources("Xft.dpi:\t192\n");
    ASSERT_TRUE(waitFor([&] { return changes_ >= 1; }));
    EXPECT_DOUBLE_EQ(NSImage::focusScale(), 2);
    EXPECT_EQ(drawnWidth(), 20u);
    setResources("Xft.dpi:\t96\n");
    ASSERT_TRUE(waitFor([&] { return NSImage::focusScale() == 1; }));
    EXPECT_EQ(drawnWidth(), 10u);
    // Without the display there are no screens and images are drawn at 1.
    setResources("Xft.dpi:\t192\n");
    // The scale is 2 before the display goes, so the 1 expected afterwards cannot be a leftover.
    ASSERT_TRUE(waitFor([&] { return NSImage::focusScale() == 2; }));
    NSApp()->disconnectFromDisplay();
    EXPECT_DOUBLE_EQ(NSImage::focusScale(), 1);
    for (auto& t : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(t.get());
}

TEST_F(ScreenTest, ThePointerIsAskedOfTheServer) {
    client->moveTo(5, 10);
    CGPoint p = NSEvent::mouseLocation();
    EXPECT_DOUBLE_EQ(p.x, 5);
    // 10 pixels down from the top of 800 is 790 up from the bottom.
    EXPECT_DOUBLE_EQ(p.y, 790);
    client->press(3);
    // X button 3 is the right button, which AppKit reports as bit 1 of the mask, value 2.
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 2u);
    client->release(3);
    EXPECT_EQ(NSEvent::pressedMouseButtons(), 0u);
}

TEST_F(ScreenTest, WithoutADisplayThereAreNoScreens) {
    NSApp()->disconnectFromDisplay();
    EXPECT_TRUE(NSScreen::screens().empty());
    EXPECT_EQ(NSScreen::mainScreen(), nullptr);
    EXPECT_DOUBLE_EQ(NSScreen::menuBarThickness(), 24);
    // A window still works headless: it draws into its bitmap.
    auto w = make({{0, 0}, {50, 50}}, NSWindowStyleMaskTitled);
    w->makeKeyAndOrderFront();
    w->displayIfNeeded();
    EXPECT_EQ(w->peer(), nullptr);
    EXPECT_TRUE(w->snapshot());
    EXPECT_EQ(w->screen(), nullptr);
}

// Needs no server: the provider stands in for the window system and its list order decides the
// main screen. Only the second screen is built in, and the third has no number, so its description
// lacks the key.
TEST(ScreensFromTheWindowSystem, NumbersBuiltinPanelsAndEquality) {
    NSScreen::Description external{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1050}}, 1, 71u, "HDMI-1", false};
    NSScreen::Description panel{{{1920, 0}, {1440, 900}}, {{1920, 0}, {1440, 876}}, 2, 72u, "eDP-1", true};
    NSScreen::Description unnumbered{{{-800, 0}, {800, 600}}, {{-800, 0}, {800, 600}}, 1, std::nullopt, "", false};
    NSScreen::setProvider([&] { return std::vector<NSScreen::Description>{external, panel, unnumbered}; });
    auto screens = NSScreen::screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(CGDisplayIsBuiltin(72), 1u);
    EXPECT_EQ(CGDisplayIsBuiltin(71), 0u);
    EXPECT_EQ(CGDisplayIsBuiltin(5), 0u);
    EXPECT_TRUE(NSScreen::mainScreen()->isEqual(screens[0].get()));
    EXPECT_FALSE(screens[1]->isEqual(screens[0].get()));
    EXPECT_TRUE(NSScreen::screens()[1]->isEqual(screens[1].get()));  // new objects, same display
    EXPECT_EQ(screens[2]->deviceDescription().count("NSScreenNumber"), 0u);
    EXPECT_EQ(*screens[1]->deviceDescription().at("NSScreenNumber").asUnsigned(), 72u);
    // 1080 - 1050 = 30 from the first screen; the second would give 900 - 876 = 24.
    EXPECT_DOUBLE_EQ(NSScreen::menuBarThickness(), 30);  // what the first screen keeps free at the top
    // The provider refers to this test's locals, so it must be gone before they are.
    NSScreen::setProvider(nullptr);
}

}  // namespace
}  // namespace x11test
