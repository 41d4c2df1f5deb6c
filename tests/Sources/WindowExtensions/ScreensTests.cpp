/*
 * Checks screen geometry, metrics, coordinate conversion and the clear window, mostly against
 * made-up screens. The fixture installs a provider that supplies NSScreen with descriptions; a
 * test sets up the layout it needs and TearDown removes it. Several tests share a layout of two
 * screens, where the second has its own origin, number and scale. The status bar test also changes
 * the main menu of the shared application and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "AppKit/NSApplication.h"
#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"
#include "ClearWindow/ClearWindow.h"
#include "NSView/ViewHosting.h"
#include "Screens/ScreenGeometry.h"
#include "ZrKit/ScreenCoordinates.h"
#include "ZrKit/ScreenMetrics.h"

namespace {

// Screens as the window system would report them.
class Screens : public testing::Test {
protected:
    // The provider is global to NSScreen, so a leftover would give later tests these screens.
    void TearDown() override { NSScreen::setProvider(nullptr); }
    void use(std::vector<NSScreen::Description> screens) {
        NSScreen::setProvider([screens] { return screens; });
    }
    // Visible and full frame start out equal; a test that needs a reserved strip changes
    // visibleFrame afterwards.
    static NSScreen::Description screen(CGRect frame, std::optional<CGDirectDisplayID> number, bool builtin,
                                        CGFloat scale = 1) {
        NSScreen::Description d;
        d.frame = d.visibleFrame = frame;
        d.number = number;
        d.builtin = builtin;
        d.backingScaleFactor = scale;
        return d;
    }
    // An external screen first (primary), the built-in panel to its right.
    void twoScreens() {
        // The numbers 7 and 3 differ from the positions 0 and 1, so an index passed off as a
        // display number is noticed.
        use({screen({{0, 0}, {1920, 1080}}, 7, false, 1), screen({{1920, 100}, {1440, 900}}, 3, true, 2)});
    }
};

TEST_F(Screens, FrameMembersReadTheWholeFrame) {
    twoScreens();
    // The second screen is used because its origin is not zero: the origin has to be part of the
    // results, as in maxX = 1920 + 1440 = 3360.
    auto s = NSScreen::screens()[1];
    EXPECT_EQ(zr::x(*s), 1920);
    EXPECT_EQ(zr::y(*s), 100);
    EXPECT_EQ(zr::width(*s), 1440);
    EXPECT_EQ(zr::height(*s), 900);
    EXPECT_EQ(zr::size(*s).width, 1440);
    EXPECT_EQ(zr::origin(*s).y, 100);
    EXPECT_EQ(zr::centerX(*s), 1920 + 720);
    EXPECT_EQ(zr::centerY(*s), 100 + 450);
    EXPECT_EQ(zr::center(*s).x, zr::centerX(*s));
    EXPECT_EQ(zr::maxX(*s), 3360);
    EXPECT_EQ(zr::maxY(*s), 1000);
}

TEST_F(Screens, NumbersBuiltInAndMain) {
    twoScreens();
    auto screens = NSScreen::screens();
    EXPECT_EQ(zr::displayID(*screens[0]), 7u);
    EXPECT_EQ(zr::displayID(*screens[1]), 3u);
    EXPECT_FALSE(zr::isBuiltin(*screens[0]));
    EXPECT_TRUE(zr::isBuiltin(*screens[1]));
    auto builtin = zr::builtinScreen();
    ASSERT_TRUE(builtin);
    EXPECT_TRUE(builtin->isEqual(screens[1].get()));
    // Without a key window the first screen is the main one.
    EXPECT_TRUE(zr::isMain(*screens[0]));
    EXPECT_FALSE(zr::isMain(*screens[1]));
}

// The descriptions are marked as built in, but without a number isBuiltin says no and
// builtinScreen finds nothing.
TEST_F(Screens, ScreensWithoutNumbersAreNeverBuiltIn) {
    use({screen({{0, 0}, {800, 600}}, std::nullopt, true), screen({{800, 0}, {800, 600}}, std::nullopt, true)});
    EXPECT_EQ(zr::builtinScreen(), nullptr);
    for (auto& s : NSScreen::screens()) {
        EXPECT_FALSE(zr::displayID(*s));
        EXPECT_FALSE(zr::isBuiltin(*s));
    }
    NSScreen::setProvider(nullptr);
    // With the provider gone there is no main screen that a screen made by hand could match.
    EXPECT_FALSE(zr::isMain(NSScreen(screen({{0, 0}, {1, 1}}, 1, false))));
}

// Whole numbers up to 4294967295 convert, whether stored as integer or double, so 3.0 gives 3.
// Nothing is rounded or wrapped: 3.5, -0.5, -1 and the top value plus 1 give nullopt, as do a text
// and a Boolean.
TEST_F(Screens, OnlyExactThirtyTwoBitNumbersAreDisplayNumbers) {
    constexpr auto top = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        Any value;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {Any(5u), 5u},
        {Any(static_cast<unsigned long long>(top)), top},
        {Any(static_cast<unsigned long long>(top) + 1), std::nullopt},
        {Any(12), 12u},
        {Any(-1), std::nullopt},
        {Any(3.0), 3u},
        {Any(3.5), std::nullopt},
        {Any(-0.5), std::nullopt},
        {Any(1e300), std::nullopt},
        {Any(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Any("4"), std::nullopt},
        {Any(true), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::detail::exactUInt32(c.value), c.expected);
}

TEST_F(Screens, BottomLeftConversionAgainstThePrimaryScreen) {
    twoScreens();
    // The height of the screen at the origin is what counts: 1080 - 100 = 980, and converting
    // again gives 1080 - 980 = 100.
    CGPoint p = ConvertToBottomLeftCoordinateSystem(CGPoint{10, 100});
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 980);
    CGPoint back = ConvertToBottomLeftCoordinateSystem(p);
    EXPECT_EQ(back.y, 100);
    CGRect r = ConvertToBottomLeftCoordinateSystem(CGRect{{10, 100}, {50, 20}});
    EXPECT_EQ(r.origin.x, 10);
    // A rectangle is placed by its corner, so its own height is taken off too, which gives 960;
    // the way back is 1080 - 960 - 20 = 100.
    EXPECT_EQ(r.origin.y, 1080 - 100 - 20);
    EXPECT_EQ(r.size.width, 50);
    EXPECT_EQ(r.size.height, 20);
    EXPECT_EQ(ConvertToBottomLeftCoordinateSystem(r).origin.y, 100);

    // No screen at the origin: the point's y is negated, the rectangle stays.
    use({screen({{100, 0}, {800, 600}}, 1, false)});
    p = ConvertToBottomLeftCoordinateSystem(CGPoint{10, 100});
    EXPECT_EQ(p.y, -100);
    r = ConvertToBottomLeftCoordinateSystem(CGRect{{10, 100}, {50, 20}});
    EXPECT_EQ(r.origin.y, 100);
}

TEST_F(Screens, MainScreenMetricsAreZeroWithoutOne) {
    EXPECT_EQ(kScreenScale(), 0);
    EXPECT_EQ(kScreenWidth(), 0);
    EXPECT_EQ(kScreenHeight(), 0);
    use({screen({{0, 0}, {1512, 982}}, 1, true, 2)});
    EXPECT_EQ(kScreenScale(), 2);
    EXPECT_EQ(kScreenWidth(), 1512);
    EXPECT_EQ(kScreenHeight(), 982);
}

TEST_F(Screens, StatusBarHeightIsTheMainMenusBar) {
    auto app = NSApp();
    auto previous = app->mainMenu();
    app->setMainMenu(nullptr);
    EXPECT_EQ(kStatusBarHeight(), 0);
    // The top panel reserves 30 points of the primary screen.
    auto top = screen({{0, 0}, {1512, 982}}, 1, true);
    // The origin is at the bottom left, so the missing 982 - 952 = 30 points lie at the top.
    top.visibleFrame = {{0, 0}, {1512, 952}};
    use({top});
    auto menu = std::make_shared<NSMenu>();
    app->setMainMenu(menu);
    EXPECT_EQ(kStatusBarHeight(), 30);
    // Only the menu installed as main menu has a bar height; after the swap the old one drops to 0
    // and the new one supplies the 30.
    auto other = std::make_shared<NSMenu>();
    EXPECT_EQ(other->menuBarHeight(), 0);
    app->setMainMenu(other);
    EXPECT_EQ(menu->menuBarHeight(), 0);
    EXPECT_EQ(kStatusBarHeight(), 30);
    app->setMainMenu(previous);
}

TEST_F(Screens, AViewsScreenIsItsWindows) {
    twoScreens();
    auto view = std::make_shared<NSView>(CGRect{{0, 0}, {50, 50}});
    EXPECT_EQ(zr::screen(*view), nullptr);
    // The window lies within the second screen, which spans x 1920 to 3360 and y 100 to 1000; the
    // later move takes it off both screens.
    auto window = NSWindow::create({{2000, 300}, {400, 300}});
    window->contentView()->addSubview(view);
    auto s = zr::screen(*view);
    ASSERT_TRUE(s);
    EXPECT_EQ(zr::displayID(*s), 3u);
    window->setFrameOrigin({-5000, -5000});
    EXPECT_EQ(zr::screen(*view), nullptr);
}

TEST(ClearWindow, SeeThroughButtonlessAndDraggable) {
    // With a title bar or without, the same settings must hold and the given style must come
    // through unchanged.
    for (auto style : {NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskFullSizeContentView,
                       NSWindowStyleMaskBorderless}) {
        auto w = zr::clearBackground({{10, 20}, {300, 200}}, style);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->styleMask(), style);
        EXPECT_EQ(w->contentView()->frame().size.width, 300);
        EXPECT_TRUE(w->titlebarAppearsTransparent());
        EXPECT_EQ(w->titleVisibility(), NSWindowTitleVisibility::hidden);
        EXPECT_FALSE(w->isOpaque());
        EXPECT_TRUE(w->isMovableByWindowBackground());
        EXPECT_TRUE(w->backgroundColor()->isEqual(NSColor::clearColor().get()));
    }
}

}  // namespace
