/*
 * Tests the tip button from hover to tip window, on a made-up screen and with a pointer position
 * set by hand. The fixture puts a button into a flipped content view, and tests call its mouse and
 * tracking methods directly, then look at the tip window it holds, that window's frame and the
 * image tint. The screen provider, the pointer position and the default tip setting are shared by
 * the whole process, so a test that changes them can affect later ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppKit/NSScreen.h"
#include "Support/Drawing/ImageTesting.h"
#include "AppKit/NSWindow.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrTipButton/ZrTipButton.h"
#include "ZrTipButton/ZrTipWindow.h"

namespace {

// Compares resolved components, not pointers, as two objects may stand for the same colour. If
// either is null, they match only when both are.
bool sameColour(const std::shared_ptr<NSColor>& a, const std::shared_ptr<NSColor>& b) {
    if (!a || !b) return a == b;
    CGColor x = a->CGColor(), y = b->CGColor();
    return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha;
}

std::shared_ptr<NSImage> image() { return std::make_shared<NSImage>(CGSize{16, 16}); }

// One screen from (0, 0) to (1000, 800); a window at (100, 100) whose
// flipped content holds the button at (20, 30).
class TipButtons : public ::testing::Test {
protected:
    void SetUp() override {
        NSScreen::setProvider([] {
            NSScreen::Description d;
            d.frame = d.visibleFrame = {{0, 0}, {1000, 800}};
            return std::vector<NSScreen::Description>{d};
        });
        window->setContentView(ZrFlipView::create({{0, 0}, {300, 200}}));
        button->setFrame({{20, 30}, {24, 24}});
        window->contentView()->addSubview(button);
        NSEvent::setMouseLocation({130, 240});
    }
    // Puts the provider and the default setting back for the next test. Only button is hidden
    // here, so a test that opens another button's tip closes it itself.
    void TearDown() override {
        button->hideTip();
        NSScreen::setProvider(nullptr);
        ZrTipButton::isShowTipDefault = true;
    }
    std::shared_ptr<NSWindow> window = NSWindow::create({{100, 100}, {300, 200}});
    std::shared_ptr<ZrTipButton> button = ZrTipButton::create(image(), "Settings", nullptr, std::nullopt, true, false);
    std::shared_ptr<ZrTipButton> toggle =
        ZrTipButton::create(image(), "Show", nullptr, std::string("Hide"), true, false);
};

// The second tip text decides the type: button has none and is momentary, while toggle has Hide
// and switches between two states.
TEST_F(TipButtons, FactoryMakesMomentaryOrToggleButtons) {
    EXPECT_EQ(button->buttonType(), NSButtonType::momentaryPushIn);
    EXPECT_EQ(toggle->buttonType(), NSButtonType::toggle);
    EXPECT_EQ(toggle->state(), NSControlStateValueOff);
    EXPECT_TRUE(sameColour(button->contentTintColor(), NSColor::secondaryLabelColor()));
    EXPECT_EQ(button->imageScaling(), NSImageScaling::proportionallyDown);
    EXPECT_FALSE(button->isBordered());
}

TEST_F(TipButtons, HoverShowsTheTipUnderTheButtonAndTintsTheImage) {
    button->mouseEntered(nullptr);
    auto tip = button->tipWindow();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->tip(), "Settings");
    EXPECT_EQ(tip->parentWindow(), window);
    EXPECT_TRUE(sameColour(button->contentTintColor(), NSColor::controlAccentColor()));
    // Tip x from the pointer; its top edge 8 points under the button's
    // bottom edge (window y 200 - 54 = 146, screen 246).
    CGRect f = tip->frame();
    EXPECT_DOUBLE_EQ(f.origin.x, 130);
    // That is 238 on the screen, where y grows upwards: 8 points below the button's lower edge at
    // 246.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(f), 100 + 200 - 54 - 8);
    EXPECT_DOUBLE_EQ(f.size.width, tip->titleLabel()->frame().size.width + 6);
    // At four pixels a point, the sample half a point in falls two pixels from the left edge.
    tip->setBackingScaleFactor(4);
    tip->display();
    auto look = tip->snapshot();
    ASSERT_TRUE(zrtest::savePNG(look, "tip-window"));
    // The grey border at the left edge, the label's text inside.
    auto edge = zrtest::pixelAtPoint(look, 0.5, f.size.height / 2, 4);
    EXPECT_GT(edge.a, 200);
    button->mouseExited(nullptr);
    EXPECT_FALSE(button->tipWindow());
    // The tip must also leave its parent's list of child windows, or the parent would keep hold of
    // it.
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_TRUE(sameColour(button->contentTintColor(), NSColor::secondaryLabelColor()));
}

// With the pointer at 999 the tip cannot start there. It moves left until its right edge is at
// 1000 - 5 = 995.
TEST_F(TipButtons, TheTipStaysInsideTheScreen) {
    NSEvent::setMouseLocation({999, 240});
    button->showTip();
    ASSERT_TRUE(button->tipWindow());
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(button->tipWindow()->frame()), 995);
}

// The button exists before the setting changes, so the default is read on hover and not stored at
// creation. A value set on the button itself then wins over the default.
TEST_F(TipButtons, TheDefaultSettingSilencesTipsButStillTints) {
    ZrTipButton::isShowTipDefault = false;
    button->mouseEntered(nullptr);
    EXPECT_FALSE(button->tipWindow());
    EXPECT_TRUE(sameColour(button->contentTintColor(), NSColor::controlAccentColor()));
    button->setShowTip(true);
    button->mouseEntered(nullptr);
    EXPECT_TRUE(button->tipWindow());
}

TEST_F(TipButtons, AToggleShowsTheTipOfItsStateAtOnce) {
    window->contentView()->addSubview(toggle);
    toggle->showTip();
    ASSERT_TRUE(toggle->tipWindow());
    EXPECT_EQ(toggle->tipWindow()->tip(), "Show");
    EXPECT_EQ(toggle->accessibilityLabel(), "Show");
    // No second showTip call follows: the state change itself must replace the text of the tip
    // that is already open.
    toggle->setState(NSControlStateValueOn);
    EXPECT_EQ(toggle->tipWindow()->tip(), "Hide");
    EXPECT_EQ(toggle->accessibilityLabel(), "Hide");
    toggle->hideTip();
}

TEST_F(TipButtons, NoTipTextShowsNoWindow) {
    auto silent = ZrTipButton::create(image(), std::nullopt, nullptr, std::nullopt, true, false);
    window->contentView()->addSubview(silent);
    silent->mouseEntered(nullptr);
    EXPECT_FALSE(silent->tipWindow());
}

// Each way of hiding starts from an open tip, so the button is shown or added again in between.
// Gaining focus opens the tip by itself, which is why the last round has no showTip call.
TEST_F(TipButtons, HidingRemovingOrLosingFocusHidesTheTip) {
    button->showTip();
    button->setHidden(true);
    EXPECT_FALSE(button->tipWindow());
    button->setHidden(false);
    button->showTip();
    button->removeFromSuperview();
    EXPECT_FALSE(button->tipWindow());
    window->contentView()->addSubview(button);
    ASSERT_TRUE(window->makeFirstResponder(button));
    EXPECT_TRUE(button->tipWindow());
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(button->tipWindow());
}

// No exit event is sent, so updateTrackingAreas itself has to notice that the pointer is
// elsewhere. It must also leave one tracking area and not pile up a new one with each call.
TEST_F(TipButtons, ATrackingUpdateWithThePointerOutsideHidesTheTip) {
    button->showTip();
    NSEvent::setMouseLocation({600, 600});
    button->updateTrackingAreas();
    EXPECT_FALSE(button->tipWindow());
    ASSERT_EQ(button->trackingAreas().size(), 1u);
    EXPECT_EQ(button->trackingAreas()[0]->options(), 129u);
}

// A tip must not take the mouse or the focus from the button that shows it. It is not released on
// closing because shared pointers own it.
TEST(ZrTipWindow, IsAPassiveBorderlessWindow) {
    auto w = ZrTipWindow::create();
    EXPECT_EQ(w->styleMask(), NSWindowStyleMaskBorderless);
    EXPECT_TRUE(w->ignoresMouseEvents());
    EXPECT_FALSE(w->canBecomeKeyWindow());
    EXPECT_FALSE(w->canBecomeMainWindow());
    EXPECT_FALSE(w->isReleasedWhenClosed());
    EXPECT_EQ(w->contentView(), w->effectView());
    EXPECT_EQ(w->effectView()->material(), NSVisualEffectMaterial::toolTip);
}

}  // namespace
