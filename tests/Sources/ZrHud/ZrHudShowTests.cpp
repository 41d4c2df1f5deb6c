// Showing panels over a window, their windows, hiding on time and by hand.
#include <cmath>
#include <optional>

#include "AppKit/NSEvent.h"
#include "AppKit/NSProgressIndicator.h"
#include "HudTesting.h"

namespace hudtest {
namespace {

using Show = HudTest;

// Follows the chain from the parent window to the background window, its child, and on to the
// panel, the background's child. Hiding and dragging depend on these links.
TEST_F(Show, PanelSitsOnABackgroundWindowThatCoversTheParent) {
    auto hud = ZrHud::showText("Saved", window, 1.0);
    auto bg = background();
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->styleMask(), NSWindowStyleMaskBorderless);
    EXPECT_EQ(bg->level(), 101);
    EXPECT_TRUE(CGRectEqualToRect(bg->frame(), window->frame()));
    EXPECT_FALSE(bg->isMovable());
    EXPECT_FALSE(bg->isReleasedWhenClosed());
    EXPECT_EQ(bg->childPlacement(), NSWindowAbove);
    CGColor fill = bg->backgroundColor()->CGColor();
    EXPECT_DOUBLE_EQ(fill.red, 1);
    EXPECT_NEAR(fill.alpha, 0.001, 1e-9);
    EXPECT_TRUE(bg->isVisible());

    // The panel hangs from the background window and not from the parent itself, so the parent's
    // children list holds backgrounds.
    ASSERT_EQ(bg->childWindows().size(), 1u);
    EXPECT_EQ(bg->childWindows()[0], hud);
    EXPECT_EQ(hud->childPlacement(), NSWindowAbove);
    EXPECT_EQ(hud->styleMask(), 0x8001u);
    EXPECT_EQ(hud->level(), 101);
    EXPECT_FALSE(hud->isReleasedWhenClosed());
    EXPECT_TRUE(hud->titlebarAppearsTransparent());
    EXPECT_FALSE(hud->canBecomeKeyWindow());
    EXPECT_FALSE(hud->canBecomeMainWindow());
    EXPECT_EQ(hud->backgroundColor()->CGColor().alpha, 0);
    EXPECT_TRUE(hud->isVisible());
    // The body sits in the content view and the label in the body, which is why label positions
    // are relative to the body.
    EXPECT_EQ(hud->hudView()->superview(), hud->contentView());
    EXPECT_EQ(hud->textLabel()->superview(), hud->hudView());
    EXPECT_EQ(hud->textLabel()->stringValue(), "Saved");
    // The default config set in SetUp is not movable, so no event monitor is installed.
    EXPECT_EQ(hud->monitor(), nullptr);
}

TEST_F(Show, WithoutWindowTheKeyWindowCarriesThePanel) {
    // SetUp made the window key; a null window argument falls back to it.
    ASSERT_EQ(NSApp()->keyWindow(), window);
    auto hud = ZrHud::showText("Key", nullptr, std::nullopt);
    ASSERT_TRUE(background());
    EXPECT_EQ(hud->parentWindow(), background());
}

TEST_F(Show, WithoutAnyWindowThePanelIsNeverShown) {
    window->orderOut();
    ASSERT_EQ(NSApp()->keyWindow(), nullptr);
    // A panel is still returned, so callers need not test for null, but it has no parent, keeps no
    // completion and gets no scheduled hide. Advancing past the 0.5 seconds therefore counts
    // nothing.
    auto hud = ZrHud::showSuccess("Nowhere", nullptr, 0.5, counting());
    ASSERT_TRUE(hud);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(hud->parentWindow(), nullptr);
    EXPECT_EQ(hud->completionHandler(), nullptr);
    advance(1);
    EXPECT_EQ(completions, 0);
    // Restores the state SetUp left, before TearDown runs.
    window->makeKeyAndOrderFront();
}

// A negative duration and a missing one both mean that the panel stays. For 2.5 seconds the checks
// fall at 2.4, still up, and at 2.6, gone.
TEST_F(Show, DurationsOnTheClock) {
    struct Case {
        std::optional<double> duration;
        double before, after;  // seconds to advance before and after the check
        bool upBefore, upAfter;
    } cases[] = {
        {1.0, 0.99, 0.02, true, false},
        {2.5, 2.4, 0.2, true, false},
        {-1.0, 100, 1000, true, true},
        {std::nullopt, 100, 1000, true, true},
    };
    for (const auto& c : cases) {
        // The hide by hand that ends a case runs the completion as well, so the count must start
        // afresh.
        completions = 0;
        auto hud = ZrHud::showText("Timed", window, c.duration, counting());
        advance(c.before);
        EXPECT_EQ(hud->isVisible(), c.upBefore) << c.duration.value_or(-99);
        advance(c.after);
        EXPECT_EQ(hud->isVisible(), c.upAfter) << c.duration.value_or(-99);
        EXPECT_EQ(completions, c.upAfter ? 0 : 1) << c.duration.value_or(-99);
        // For the timed cases this is a second hide of a panel already gone, which must be
        // harmless; for the staying ones it is the first.
        ZrHud::hide(hud);
        EXPECT_TRUE(window->childWindows().empty());
    }
}

TEST_F(Show, ZeroDurationHidesOnTheNextTurnOfTheMainQueue) {
    auto hud = ZrHud::showError("Now", window, 0.0, counting());
    EXPECT_TRUE(hud->isVisible());
    // The clock is not advanced: running the main run loop is enough. The hide is queued rather
    // than done inside the call, so the panel is visible until then.
    pump();
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(completions, 1);
}

TEST_F(Show, HidingDetachesBothWindowsAndCallsTheCompletionEachTime) {
    auto hud = ZrHud::showText("Twice", window, 1.0, counting());
    auto bg = background();
    ZrHud::hide(hud);
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_EQ(bg->parentWindow(), nullptr);
    EXPECT_TRUE(bg->childWindows().empty());
    EXPECT_EQ(hud->parentWindow(), nullptr);
    EXPECT_FALSE(bg->isVisible());
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(completions, 1);
    // The scheduled hide still runs for the panel hidden by hand.
    std::weak_ptr<ZrHud> weak = hud;
    // With the test's own pointer gone, the pending hide still reaches the panel and runs its
    // completion a second time. After that nothing owns the panel, so the weak pointer expires.
    hud.reset();
    advance(1.0);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(weak.expired());
}

TEST_F(Show, HideAllFindsEveryPanelOverTheWindowAtAnyDepth) {
    auto first = ZrHud::showText("One", window, std::nullopt, counting());
    auto second = ZrHud::showSuccess("Two", window, std::nullopt, counting());
    // A third under another child window of the parent.
    auto other = NSWindow::create({{120, 120}, {200, 100}});
    window->addChildWindow(other, NSWindowAbove);
    auto third = ZrHud::showText("Three", other, std::nullopt, counting());
    // Two background windows and `other` itself. The third panel's background is a child of
    // `other`, so hideAll has to go down more than one level to find it.
    EXPECT_EQ(window->childWindows().size(), 3u);

    ZrHud::hideAll(window);
    EXPECT_EQ(completions, 3);
    for (const auto& hud : {first, second, third}) {
        EXPECT_FALSE(hud->isVisible());
        EXPECT_EQ(hud->parentWindow(), nullptr);
    }
    // Only the background windows are detached; an ordinary child window keeps its place.
    EXPECT_EQ(window->childWindows(), (std::vector<std::shared_ptr<NSWindow>>{other}));
    EXPECT_TRUE(other->childWindows().empty());
    window->removeChildWindow(other);
}

TEST_F(Show, InstanceHideReplacesTheCompletionAndWaitsWhenAsked) {
    int replaced = 0;
    auto hud = ZrHud::showText("Later", window, std::nullopt, counting());
    // The completion given here takes the place of the one from showText, so `completions` stays
    // 0. The panel is still up at 0.4 seconds and gone at 0.6.
    hud->hide(0.5, [&replaced] { ++replaced; });
    advance(0.4);
    EXPECT_TRUE(hud->isVisible());
    advance(0.2);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(completions, 0);

    auto now = ZrHud::showText("Now", window, std::nullopt, counting());
    // A negative delay hides at once, without the clock or the run loop. The null completion
    // clears the stored one instead of leaving it to run.
    now->hide(-3.0, nullptr);
    EXPECT_FALSE(now->isVisible());
    EXPECT_EQ(now->completionHandler(), nullptr);
    EXPECT_EQ(completions, 0);
}

TEST_F(Show, LoadingShowsARunningSpinnerAndStays) {
    // No duration is passed, so no hide is scheduled and the panel outlasts the 600 seconds below.
    auto hud = ZrHud::showLoading("Working", window);
    auto spinner = std::dynamic_pointer_cast<NSProgressIndicator>(hud->customView());
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), NSProgressIndicatorStyle::spinning);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->frame().size.width, 40);
    EXPECT_EQ(spinner->frame().size.height, 40);
    EXPECT_EQ(spinner->contentFilters().size(), 1u);
    EXPECT_EQ(spinner->superview(), hud->hudView());
    advance(600);
    EXPECT_TRUE(hud->isVisible());
}

TEST_F(Show, ProgressShowsThePercentageUnlessGivenAText) {
    // Without a text the label is made from the value: 0.25 becomes "25%".
    auto hud = ZrHud::showProgress(0.25f, std::nullopt, window);
    auto ring = std::dynamic_pointer_cast<ZrHudProgressView>(hud->customView());
    ASSERT_TRUE(ring);
    EXPECT_EQ(hud->textLabel()->stringValue(), "25%");
    advance(600);
    EXPECT_TRUE(hud->isVisible());

    // The same ring takes the new value; a text replaces the percentage.
    hud->setProgress(0.5f, std::string("Copying"));
    EXPECT_EQ(hud->customView(), ring);
    EXPECT_FLOAT_EQ(ring->progress(), 0.5f);
    EXPECT_EQ(hud->textLabel()->stringValue(), "Copying");
    // The earlier text is not remembered: a call without one goes back to the percentage.
    hud->setProgress(0.75f);
    EXPECT_EQ(hud->textLabel()->stringValue(), "75%");

    auto titled = ZrHud::showProgress(0.1f, std::string("Preparing"), window);
    EXPECT_EQ(titled->textLabel()->stringValue(), "Preparing");
}

// Takes one panel through spinner, success image, error image, progress ring and plain text. At
// each change the new accessory takes over, and the old views checked here have lost their
// superview.
TEST_F(Show, ChangingAccessoriesReplacesTheOldOne) {
    auto hud = ZrHud::showLoading("Working", window);
    auto spinner = hud->customView();
    // Schedules a hide one second ahead. The later changes pass no duration, which schedules
    // nothing new but does not cancel this one either.
    hud->changeToSuccess("Done", 1.0, counting());
    EXPECT_EQ(spinner->superview(), nullptr);
    ASSERT_TRUE(hud->customView());
    EXPECT_EQ(hud->customView()->tag(), ZrHud::kSuccessTag);
    EXPECT_EQ(hud->customView()->superview(), hud->hudView());
    EXPECT_EQ(hud->textLabel()->stringValue(), "Done");

    auto success = hud->customView();
    hud->changeToError("Failed", std::nullopt, counting());
    EXPECT_EQ(success->superview(), nullptr);
    EXPECT_EQ(hud->customView()->tag(), ZrHud::kErrorTag);

    // A progress view replaces an image; the text goes with the change.
    hud->setProgress(0.3f);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZrHudProgressView>(hud->customView()));
    EXPECT_EQ(hud->textLabel()->stringValue(), "30%");

    hud->changeToText("Plain", std::nullopt, counting());
    EXPECT_EQ(hud->customView(), nullptr);
    EXPECT_EQ(hud->hudView()->subviews().size(), 2u);  // the material and the label
    // The success change's scheduled hide still fires after a second.
    advance(1.0);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(completions, 1);
}

TEST_F(Show, ChangeToTextSchedulesOnlyForNonNegativeDurations) {
    auto hud = ZrHud::showLoading("Working", window);
    // The negative duration schedules nothing, so the completion passed here has not run when the
    // second change comes.
    hud->changeToText("Still", -1.0, counting());
    advance(100);
    EXPECT_TRUE(hud->isVisible());
    hud->changeToText("Bye", 0.5, counting());
    // Advancing by exactly the duration is enough: a hide due at the current time runs.
    advance(0.5);
    EXPECT_FALSE(hud->isVisible());
    EXPECT_EQ(completions, 1);
}

// Dragging the panel or its background moves the parent window, through an event monitor the panel
// installs when the config says movable.
TEST_F(Show, MovablePanelsDragTheirParentWindow) {
    ZrHud::config.movable = true;
    auto hud = ZrHud::showText("Drag me", window);
    ASSERT_TRUE(hud->monitor());
    auto bg = background();
    CGPoint start = window->frame().origin;
    CGPoint hudStart = hud->frame().origin;

    // Runs the local monitors directly, without delivering the event to a window. A non-null
    // result means that the event was passed on and not swallowed.
    auto drag = [](const std::shared_ptr<NSWindow>& w, CGFloat dx, CGFloat dy) {
        return NSEvent::runLocalMonitors(
            NSEvent::mouseMotionEvent(NSEventType::leftMouseDragged, {10, 10}, 0, 0, w, dx, dy));
    };
    // Deltas grow downwards; the window's origin grows upwards.
    EXPECT_TRUE(drag(hud, 5, 3));
    EXPECT_EQ(window->frame().origin.x, start.x + 5);
    EXPECT_EQ(window->frame().origin.y, start.y - 3);
    // The moves add up: x goes +5 then -10, a net -5, and y goes -3 then +4, a net +1.
    EXPECT_TRUE(drag(bg, -10, -4));
    EXPECT_EQ(window->frame().origin.x, start.x - 5);
    EXPECT_EQ(window->frame().origin.y, start.y + 1);
    // The children move with it.
    EXPECT_EQ(hud->frame().origin.x, hudStart.x - 5);
    EXPECT_EQ(hud->frame().origin.y, hudStart.y + 1);

    // Drags in other windows, and moves, leave it alone.
    auto other = NSWindow::create({{0, 0}, {50, 50}});
    EXPECT_TRUE(drag(other, 30, 30));
    EXPECT_TRUE(NSEvent::runLocalMonitors(
        NSEvent::mouseMotionEvent(NSEventType::mouseMoved, {10, 10}, 0, 0, hud, 30, 30)));
    EXPECT_EQ(window->frame().origin.x, start.x - 5);

    // A hidden panel no longer drags anything, and its monitor goes with it.
    ZrHud::hide(hud);
    // The test still holds the panel, so it is the hide, and not the panel's destruction, that
    // ends the dragging.
    EXPECT_TRUE(drag(hud, 7, 7));
    EXPECT_EQ(window->frame().origin.x, start.x - 5);
}

TEST_F(Show, APanelsMonitorEndsWithThePanel) {
    ZrHud::config.movable = true;
    std::weak_ptr<ZrHud> weak;
    {
        auto hud = ZrHud::create();
        weak = hud;
        ASSERT_TRUE(hud->monitor());
    }
    // The installed monitor must not own the panel, or the panel would outlive this scope.
    EXPECT_TRUE(weak.expired());
    // A drag after the panel ended reaches its target untouched.
    auto e = NSEvent::mouseMotionEvent(NSEventType::leftMouseDragged, {1, 1}, 0, 0, window, 1, 1);
    // The very same event comes back, and not a copy or null.
    EXPECT_EQ(NSEvent::runLocalMonitors(e), e);
}

// The first panel is made before the config changes and keeps its font size of 16 and its missing
// monitor; later changes do not reach panels that already exist.
TEST_F(Show, ConfigIsReadWhenAPanelIsMade) {
    ZrHud::config.movable = false;
    auto still = ZrHud::create();
    ZrHud::config.movable = true;
    ZrHud::config.textFont = NSFont::systemFontOfSize(22);
    auto moving = ZrHud::create();
    EXPECT_FALSE(still->monitor());
    EXPECT_TRUE(moving->monitor());
    EXPECT_EQ(still->textLabel()->font()->pointSize(), 16);
    EXPECT_EQ(moving->textLabel()->font()->pointSize(), 22);
}

}  // namespace
}  // namespace hudtest
