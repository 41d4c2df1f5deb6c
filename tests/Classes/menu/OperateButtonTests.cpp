// The small action button: its border, title colour on hover, size and
// layout.
#include <gtest/gtest.h>

#include <memory>

#include "AppKit/NSColor.h"
#include "menu/view/OperateButton.h"
#include "ThemeBusTest.h"

namespace {

// Guards the hover test below: if both colours were equal, its comparisons would pass whatever the
// button did.
TEST(TitleColours, LabelAndSecondaryDiffer) {
    EXPECT_NE(NSColor::labelColor()->CGColor(), NSColor::secondaryLabelColor()->CGColor());
}

using OperateButtons = paneltest::ThemeBusTest;

// Goes through all four combinations of enabled and entered. Only the first may brighten the
// title, while the highlight follows the pointer alone.
TEST_F(OperateButtons, TitleBrightensOnlyWhileHoveredAndEnabled) {
    struct Case {
        bool enabled;
        bool enter;
        std::shared_ptr<NSColor> colour;
    } cases[] = {
        {true, true, NSColor::labelColor()},
        {true, false, NSColor::secondaryLabelColor()},
        {false, true, NSColor::secondaryLabelColor()},
        {false, false, NSColor::secondaryLabelColor()},
    };
    for (const auto& c : cases) {
        // A new button for each case, so no hover or enabled state carries over.
        auto button = OperateButton::create({{0, 0}, {60, 20}});
        EXPECT_EQ(button->titleLabel()->textColor()->CGColor(), NSColor::secondaryLabelColor()->CGColor());
        button->setEnabled(c.enabled);
        auto areas = button->trackingAreas();
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0]->options(), NSTrackingAreaOptions{0x281});
        // The handlers are called on the area's owner with a null event, so the button must not
        // need anything from the event.
        auto tracker = areas[0]->owner();
        if (c.enter) tracker->mouseEntered(nullptr);
        EXPECT_EQ(button->titleLabel()->textColor()->CGColor(), c.colour->CGColor()) << c.enabled << c.enter;
        // A disabled button is highlighted too when entered; being disabled holds back only the
        // title colour.
        EXPECT_EQ(button->isHighlighted(), c.enter);
        // Moving inside changes nothing; leaving dims the title again.
        tracker->mouseMoved(nullptr);
        EXPECT_EQ(button->isHighlighted(), c.enter);
        tracker->mouseCancelled(nullptr);
        EXPECT_EQ(button->isHighlighted(), c.enter);
        // Also runs in the cases that never entered, where leaving has to end in the same dim
        // state.
        tracker->mouseExited(nullptr);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_EQ(button->titleLabel()->textColor()->CGColor(), NSColor::secondaryLabelColor()->CGColor());
    }
}

TEST_F(OperateButtons, FlatWhiteBorderRoundedByEightUnderTheTitle) {
    auto button = OperateButton::create({{4, 4}, {80, 24}});
    auto border = button->borderLayer();
    ASSERT_TRUE(button->layer());
    ASSERT_FALSE(button->layer()->sublayers().empty());
    // The first sublayer is drawn first, so the border stays beneath the title.
    EXPECT_EQ(button->layer()->sublayers()[0], border);
    EXPECT_EQ(border->cornerRadius(), 8);
    EXPECT_FALSE(border->isGradient());
    CGColor white = NSColor::whiteColor()->CGColor();
    // Even a flat border carries three colours. The first is white at 0.15 of its own alpha, so an
    // opaque white gives 0.15.
    ASSERT_EQ(border->bgLayer()->colors().size(), 3u);
    EXPECT_NEAR(border->bgLayer()->colors()[0].alpha, white.alpha * 0.15, 1e-9);
    EXPECT_EQ(button->titleLabel()->superview().get(), button.get());
    EXPECT_EQ(button->titleLabel()->font()->pointSize(), 10);
}

// The size grows by three points on each side, six in all: a label of 20 x 12 would give a button
// of 26 x 18. The origin stays put.
TEST_F(OperateButtons, SizeToFitAddsThreePointsAroundTheTitleAndLayoutCentresIt) {
    auto button = OperateButton::create({{7, 9}, {0, 0}});
    button->setTitle("Free");
    EXPECT_EQ(button->titleLabel()->stringValue(), "Free");
    button->sizeToFit();
    CGSize label = button->titleLabel()->frame().size;
    ASSERT_GT(label.width, 0);
    EXPECT_EQ(button->frame().size.width, label.width + 6);
    EXPECT_EQ(button->frame().size.height, label.height + 6);
    EXPECT_EQ(button->frame().origin.x, 7);
    EXPECT_EQ(button->frame().origin.y, 9);

    button->setFrameSize({100, 40});
    button->layout();
    CGRect f = button->titleLabel()->frame();
    // Checks the label's middle against that of the 100 x 40 button, so the result does not depend
    // on the font's measurements.
    EXPECT_DOUBLE_EQ(f.origin.x + f.size.width / 2, 50);
    EXPECT_DOUBLE_EQ(f.origin.y + f.size.height / 2, 20);
    EXPECT_TRUE(CGRectEqualToRect(button->borderLayer()->frame(), CGRect{{0, 0}, {100, 40}}));
    // An animated change of bounds would make the border trail behind the button when it is
    // resized.
    EXPECT_FALSE(button->borderLayer()->animationForKey("bounds"));
}

}  // namespace
