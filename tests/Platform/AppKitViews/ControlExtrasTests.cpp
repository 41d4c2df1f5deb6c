/*
 * Checks button titles and bezels, view help texts, the spinning progress indicator, glass views
 * and pop-up menus. The drawing tests share one path: put the control in a window, call pump(),
 * take a snapshot, then count or probe its pixels against colour thresholds. A change made later
 * needs another pump() before the snapshot that should show it. Clicks are delivered to the
 * window, so they pass through its event routing before they reach a control. The spinner and menu
 * tests touch process-wide state, the shared animation engine and the pop-up handler, and end by
 * checking that the engine is idle or by clearing the handler.
 */
#include <gtest/gtest.h>

#include "AppKit/NSButton.h"
#include "AppKit/NSGlassEffectView.h"
#include "AppKit/NSMenu.h"
#include "AppKit/NSProgressIndicator.h"
#include "CoreImage/CIFilter.h"
#include "Dispatch/Clock.h"
#include "QuartzCore/CAAnimationEngine.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using viewtest::pump;

namespace {

// Fixes the appearance to Aqua so that the colour thresholds in these tests do not depend on
// whichever appearance the window would otherwise take.
std::shared_ptr<NSWindow> lightWindow(CGSize size) {
    auto w = NSWindow::create({{0, 0}, size});
    w->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    return w;
}

// Samples the rectangle in steps of one point from its origin, leaving out the right and bottom
// limits, and adds one for each sample that satisfies pred. A {14, 14} rectangle therefore gives
// 196 samples, which is the scale to judge the minimum counts below against.
int countPixels(const CGImageRef& image, CGRect r, const std::function<bool(zrtest::Pixel)>& pred) {
    int n = 0;
    for (double x = r.origin.x; x < CGRectGetMaxX(r); x += 1)
        for (double y = r.origin.y; y < CGRectGetMaxY(r); y += 1) n += pred(zrtest::pixelAtPoint(image, x, y));
    return n;
}

TEST(NSButtonTitle, AnAttributedTitleDrawsInItsOwnColourAndFont) {
    auto window = lightWindow({160, 40});
    auto button = NSButton::buttonWithTitle("", nullptr, nullptr);
    auto redColor = NSColor::systemRedColor();
    NSStringAttributes red{NSFont::boldSystemFontOfSize(16), redColor, nullptr};
    button->setAttributedTitle(std::make_shared<NSAttributedString>("⌘⌥K Record", red));
    EXPECT_EQ(button->title(), "⌘⌥K Record");
    EXPECT_EQ(button->attributedTitle()->attributes().foregroundColor, redColor);
    button->sizeToFit();
    // The fitted bold size is kept because it serves twice more: as the area in which red pixels
    // are counted, and as the width that the plain title must stay under.
    CGSize bold = button->frame().size;
    button->setFrame({{5, 5}, bold});
    window->contentView()->addSubview(button);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "button-attributed-title");
    auto reddish = [](zrtest::Pixel p) { return p.a > 100 && p.r > 180 && p.g < 140 && p.b < 140; };
    EXPECT_GT(countPixels(image, {{5, 5}, bold}, reddish), 40);
    // A plain title goes back to the button's own attributes.
    button->setTitle("⌘⌥K Record");
    EXPECT_EQ(button->attributedTitle()->attributes().font, button->font());
    button->sizeToFit();
    EXPECT_LT(button->frame().size.width, bold.width);
    pump();
    // The count covers the old, wider rectangle rather than the shrunken button, so red left over
    // from the previous title would be caught too.
    EXPECT_EQ(countPixels(window->snapshot(), {{5, 5}, bold}, reddish), 0);
}

TEST(NSButtonTitle, CheckboxesToggleOnClickAndDrawTheirBox) {
    auto window = lightWindow({120, 30});
    int clicks = 0;
    // The test holds the target itself because a button does not keep its target alive; with the
    // target gone the action would not be sent and clicks would stay 0.
    auto target = std::make_shared<NSObject>();
    auto box = NSButton::checkboxWithTitle("Accessibility", target, [&](NSObject&, auto&) { ++clicks; });
    EXPECT_EQ(box->buttonType(), NSButtonType::switch_);
    // Beyond the width of its text, the fitted checkbox must leave more than 14 points for the box
    // that is drawn beside it.
    EXPECT_GT(box->frame().size.width, sizeWithAttributes("Accessibility", {box->font(), nullptr, nullptr}).width + 14);
    box->setFrameOrigin({4, 4});
    window->contentView()->addSubview(box);
    // The checkbox starts at x = 4, so x = 10 lands 6 points in, on the box rather than on the
    // words.
    CGPoint inside{10, CGRectGetMidY(box->frame())};
    for (auto type : {NSEventType::leftMouseDown, NSEventType::leftMouseUp})
        window->deliverEvent(viewtest::mouse(type, inside, window));
    EXPECT_EQ(box->state(), NSControlStateValueOn);
    EXPECT_EQ(clicks, 1);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "button-checkbox");
    auto accent = [](zrtest::Pixel p) { return p.a > 200 && p.b > 200 && p.r < 60; };
    // Looks only at the 14-point square at the left end, centred on the control's middle line.
    // More than 60 of its 196 samples must be accent blue, which leaves room for the check mark
    // and the rounded corners.
    EXPECT_GT(countPixels(image, {{4, CGRectGetMidY(box->frame()) - 7}, {14, 14}}, accent), 60);
}

TEST(NSButtonTitle, ABezelColourFillsTheBezel) {
    auto window = lightWindow({120, 40});
    auto button = NSButton::buttonWithTitle("Update", nullptr, nullptr);
    button->setBezelColor(NSColor::controlAccentColor());
    button->setFrameOrigin({5, 5});
    window->contentView()->addSubview(button);
    pump();
    // x = 8 is 3 points inside the button's left edge at 5, so the sample meets the bezel and not
    // the title.
    zrtest::Pixel p = zrtest::pixelAtPoint(window->snapshot(), 8, CGRectGetMidY(button->frame()));
    EXPECT_LT(p.r, 40);
    EXPECT_GT(p.b, 200);
}

TEST(NSButtonTitle, ATitleOnASolidBezelContrastsWithIt) {
    // The label colour of the appearance would vanish on these bezels: black
    // on the accent blue, white on a white bezel in the dark appearance.
    struct Case {
        NSAppearanceName appearance;
        std::shared_ptr<NSColor> bezel;
        bool lightTitle;
    } cases[] = {
        {NSAppearanceNameAqua, NSColor::controlAccentColor(), true},
        {NSAppearanceNameDarkAqua, NSColor::whiteColor(), false},
    };
    for (const auto& c : cases) {
        auto window = lightWindow({120, 40});
        window->setAppearance(NSAppearance::appearanceNamed(c.appearance));
        auto button = NSButton::buttonWithTitle("Update", nullptr, nullptr);
        button->setBezelColor(c.bezel);
        button->setFrameOrigin({5, 5});
        window->contentView()->addSubview(button);
        pump();
        // The inset of 4 points keeps the button's edge and whatever lies behind its corners out
        // of the count, so matching pixels come from the title.
        int titlePixels = countPixels(window->snapshot(), CGRectInset(button->frame(), 4, 4), [&](zrtest::Pixel p) {
            return c.lightTitle ? p.r > 200 && p.g > 200 && p.b > 200 : p.r < 60 && p.g < 60 && p.b < 60;
        });
        EXPECT_GT(titlePixels, 10) << c.appearance;
    }
}

TEST(NSButtonTitle, SubclassesSeeStateHighlightAndFittingChanges) {
    // Logs after calling the base class, so the log shows the order in which the button's own
    // calls complete. One click must give "lit", "unlit", "state 1": the highlight is cleared
    // before the state changes. The overrides see this only as long as NSButton makes these
    // changes through its virtual setters.
    class Watching : public NSButton {
    public:
        using NSButton::NSButton;
        void setState(NSControlStateValue s) override {
            NSButton::setState(s);
            log.push_back("state " + std::to_string(s));
        }
        void setHighlighted(bool on) override {
            NSButton::setHighlighted(on);
            log.push_back(on ? "lit" : "unlit");
        }
        void sizeToFit() override {
            NSButton::sizeToFit();
            log.push_back("fit");
        }
        std::vector<std::string> log;
    };
    auto window = lightWindow({60, 40});
    auto button = std::make_shared<Watching>(CGRect{{0, 0}, {40, 30}});
    button->setButtonType(NSButtonType::toggle);
    window->contentView()->addSubview(button);
    for (auto type : {NSEventType::leftMouseDown, NSEventType::leftMouseUp})
        window->deliverEvent(viewtest::mouse(type, {10, 10}, window));
    // Calling through the base pointer proves that sizeToFit is virtual from NSControl down;
    // otherwise "fit" would be missing from the log.
    std::shared_ptr<NSControl> control = button;
    control->sizeToFit();
    EXPECT_EQ(button->log, (std::vector<std::string>{"lit", "unlit", "state 1", "fit"}));
}

TEST(NSViewHelp, ToolTipsAndAccessibilityLabels) {
    class Computed : public NSView {
    public:
        std::optional<std::string> accessibilityLabel() const override { return "computed"; }
    };
    auto view = std::make_shared<NSView>();
    EXPECT_EQ(view->toolTip(), "");
    // An unset label is nullopt, whereas an unset tool tip is an empty string, so callers have to
    // test the two differently.
    EXPECT_EQ(view->accessibilityLabel(), std::nullopt);
    view->setToolTip("Click to edit");
    view->setAccessibilityLabel("Shortcut");
    EXPECT_EQ(view->toolTip(), "Click to edit");
    EXPECT_EQ(view->accessibilityLabel(), "Shortcut");
    std::shared_ptr<NSView> computed = std::make_shared<Computed>();
    EXPECT_EQ(computed->accessibilityLabel(), "computed");
}

TEST(NSProgressIndicatorSpinner, StepsRoundOnTheClockWhileAnimating) {
    // Time moves only through clock.advance(), which makes the step at each tick exact and
    // independent of how fast the test runs.
    ScopedManualClock clock;
    auto window = lightWindow({40, 40});
    auto spinner = std::make_shared<NSProgressIndicator>(CGRect{{0, 0}, {40, 40}});
    spinner->setStyle(NSProgressIndicatorStyle::spinning);
    window->contentView()->addSubview(spinner);
    pump();
    auto stopped = window->snapshot();
    EXPECT_FALSE(spinner->isAnimating());
    spinner->startAnimation();
    EXPECT_TRUE(CAAnimationEngine::shared().isTicking());
    pump();
    auto first = window->snapshot();
    zrtest::savePNG(first, "spinner-step-0");
    EXPECT_FALSE(zrtest::imagesMatch(stopped, first, 2));
    struct Case {
        double advance;
        int step;
    };
    // The spinner takes 12 steps a second and counts from startAnimation(). The running totals are
    // 1/24, 2/24, 4/12, 10/12 and 13/12 seconds, giving steps 0, 1, 4, 10 and, after wrapping at
    // 12, 1. The first case shows that half a step is rounded down. The list type is spelled out
    // because a range-for cannot deduce one from nested braces.
    for (Case c : std::initializer_list<Case>{{1.0 / 24, 0}, {1.0 / 24, 1}, {0.25, 4}, {0.5, 10}, {0.25, 1}}) {
        clock.advance(c.advance);
        CAAnimationEngine::shared().tick();
        EXPECT_EQ(spinner->spinnerStep(), c.step);
        pump();
    }
    auto later = window->snapshot();
    zrtest::savePNG(later, "spinner-step-1");
    EXPECT_FALSE(zrtest::imagesMatch(first, later, 2));
    // The total was 13/12 seconds, so this brings it to 24/12, where the step is 0 again and the
    // picture must equal the first animated frame.
    clock.advance(11.0 / 12);  // a whole turn since the first frame
    CAAnimationEngine::shared().tick();
    pump();
    EXPECT_TRUE(zrtest::imagesMatch(first, window->snapshot(), 2));
    spinner->stopAnimation();
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
    EXPECT_EQ(spinner->spinnerStep(), 0);
    pump();
    EXPECT_TRUE(zrtest::imagesMatch(stopped, window->snapshot(), 0));
}

TEST(NSProgressIndicatorSpinner, ASpinnerThatGoesAwayStopsTheTicks) {
    ScopedManualClock clock;
    {
        // The spinner is never stopped and never joins a window, so its destruction at the end of
        // the block is the only thing that can end the ticking.
        auto spinner = std::make_shared<NSProgressIndicator>(CGRect{{0, 0}, {20, 20}});
        spinner->setStyle(NSProgressIndicatorStyle::spinning);
        spinner->startAnimation();
        EXPECT_TRUE(CAAnimationEngine::shared().isTicking());
    }
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST(NSProgressIndicatorSpinner, AColourClampFilterRecoloursItKeepingItsAlpha) {
    auto window = lightWindow({40, 40});
    auto spinner = std::make_shared<NSProgressIndicator>(CGRect{{0, 0}, {40, 40}});
    spinner->setStyle(NSProgressIndicatorStyle::spinning);
    window->contentView()->addSubview(spinner);
    pump();
    auto black = window->snapshot();
    auto white = CIFilter::filterWithName("CIColorClamp");
    // With minimum and maximum both 1 for red, green and blue, the clamp forces those to white.
    // Alpha has the range 0 to 1, so it passes through unchanged.
    white->setValue(CIVector::vectorWithXYZW(1, 1, 1, 0), "inputMinComponents");
    white->setValue(CIVector::vectorWithXYZW(1, 1, 1, 1), "inputMaxComponents");
    spinner->setContentFilters({white, nullptr});
    // Two entries went in and one is expected back: a null filter is dropped from the list.
    EXPECT_EQ(spinner->contentFilters().size(), 1u);
    pump();
    auto recoloured = window->snapshot();
    zrtest::savePNG(recoloured, "spinner-filtered");
    int spokes = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y) {
            zrtest::Pixel before = zrtest::pixelAt(black, x, y), after = zrtest::pixelAt(recoloured, x, y);
            // Checked for transparent pixels as well, so a filter that painted the background
            // white would fail here.
            EXPECT_NEAR(after.a, before.a, 1);
            // Nearly transparent pixels carry too little colour to judge. For the rest, red above
            // 240 is expected even at an alpha of 30, which holds only if pixelAt gives colours
            // not multiplied by alpha.
            if (before.a < 30) continue;
            ++spokes;
            EXPECT_LT(before.r, 30);
            EXPECT_GT(after.r, 240);
            EXPECT_GT(after.b, 240);
        }
    EXPECT_GT(spokes, 40);
}

TEST(NSGlassEffect, GlassFillsItsRoundedShapeUnderItsContent) {
    auto window = lightWindow({60, 60});
    auto glass = std::make_shared<NSGlassEffectView>(CGRect{{0, 0}, {60, 60}});
    glass->setStyle(NSGlassEffectViewStyle::clear);
    glass->setCornerRadius(20);
    auto content = std::make_shared<NSView>();
    glass->setContentView(content);
    EXPECT_EQ(content->superview(), glass);
    EXPECT_EQ(content->frame(), glass->bounds());
    // Resizing after the content is set checks that the content follows the glass, not just that
    // it is sized once.
    glass->setFrameSize({60, 50});
    EXPECT_EQ(content->frame().size, (CGSize{60, 50}));
    window->contentView()->addSubview(glass);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "glass");
    // The corner circle has its centre 20 points in from both edges. (1, 1) lies about 26.9 points
    // from it, beyond the radius of 20, so nothing may be painted there.
    EXPECT_EQ(zrtest::pixelAtPoint(image, 1, 1).a, 0) << "outside the rounded corner";
    zrtest::Pixel middle = zrtest::pixelAtPoint(image, 30, 25);
    EXPECT_GT(middle.a, 0);
    EXPECT_LT(middle.a, 255) << "translucent";
    glass->setTintColor(NSColor::systemRedColor());
    pump();
    zrtest::Pixel tinted = zrtest::pixelAtPoint(window->snapshot(), 30, 25);
    EXPECT_GT(tinted.r, tinted.b + 40);
    // A new content view replaces the old one.
    auto next = std::make_shared<NSView>();
    glass->setContentView(next);
    EXPECT_EQ(content->superview(), nullptr);
    // Reuses the view that the glass has just let go, so this also shows that it can be adopted by
    // a new parent.
    auto container = std::make_shared<NSGlassEffectContainerView>(CGRect{{0, 0}, {10, 10}});
    container->setSpacing(0);
    container->setContentView(content);
    EXPECT_EQ(content->superview(), container);
}

TEST(NSMenuPopUp, GoesThroughTheHandlerWhichMayChooseAnItem) {
    auto window = NSWindow::create({{100, 200}, {50, 50}});
    auto button = viewtest::RecordingView::make({{10, 10}, {24, 24}}, "b", true);
    window->contentView()->addSubview(button);
    auto menu = NSMenu::create();
    std::vector<std::string> chosen;
    auto target = std::make_shared<NSObject>();
    for (const char* title : {"Preferences Setting", "Check Update"}) {
        auto item = NSMenuItem::create(title, [&chosen](NSObject&, auto& sender) { chosen.push_back(sender->title()); }, "");
        item->setTarget(target);
        menu->addItem(item);
    }
    // Relies on no handler being installed yet, which is why a test that sets one has to clear it
    // again.
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {20, 20}, button)) << "nothing can show it";
    std::optional<NSMenuPopUpRequest> seen;
    auto chooser = NSMenu::choosingItemAtIndex(1);
    NSMenu::setPopUpHandler([&](const NSMenuPopUpRequest& r) {
        // Keeps a copy of the request and passes it on to the stock chooser, so the test can
        // inspect what was asked while item 1 is still picked.
        seen = r;
        return chooser(r);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {20, 20}, button));
    EXPECT_EQ(chosen, std::vector<std::string>{"Check Update"});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->menu, menu);
    EXPECT_EQ(seen->view, button);
    // The flipped button's (20, 20) lies 20 points below its top edge.
    ASSERT_TRUE(seen->screenLocation);
    // x is 100 + 10 + 20 = 130. For y, the button's top edge is at 200 + 10 + 24 = 234 on screen,
    // and 20 below it is 214.
    EXPECT_EQ(*seen->screenLocation, (CGPoint{130, 214}));
    // The menu has two items, so index 5 chooses nothing and the call must report false. Replacing
    // the handler also drops the lambda that refers to this test's locals.
    NSMenu::setPopUpHandler(NSMenu::choosingItemAtIndex(5));
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {0, 0}, button));
    NSMenu::setPopUpHandler(nullptr);
}

}  // namespace
