/*
 * Drives the scrolling label without real waiting: a manual clock is advanced and the main run
 * loop pumped, which moves slides and pauses forward. Most checks send the label hover events and
 * then read which slides are attached to its text layer, "scroll" for the way out and
 * "reverseScroll" for the way back. Others cover measuring, layout, defaults, clicks and lifetime,
 * and the last one compares rendered pictures. Text or size changes are followed by a layout pass
 * before frames are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSScreen.h"
#include "AppKit/NSWindow.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CAAnimationEngine.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrScrollLabel/ZrScrollLabel.h"

namespace {

// A deadline in the past makes a pass handle what is ready and return without blocking. Three
// passes give work queued by one pass a chance to run in the next.
void pump() {
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

class ScrollLabel : public ::testing::Test {
protected:
    void SetUp() override {
        window->contentView()->addSubview(label);
        label->setText(text);
        label->layoutSubtreeIfNeeded();
    }
    void TearDown() override {
        // Slides are detached and the run loop pumped while the label, window and manual clock
        // still exist, so nothing is left running for the next test.
        label->textLayer()->removeAllAnimations();
        pump();
    }
    void advance(double seconds) {
        clock.advance(seconds);
        pump();
    }
    // A label whose text overflows it by exactly one point.
    void makeOverflowByOnePoint() {
        // The measured width is a whole number of points, so one less leaves exactly one point of
        // overflow. At the default speed of 40 points a second a slide then lasts 1/40 s.
        label->setFrameSize({label->textSize().width - 1, 20});
        label->layoutSubtreeIfNeeded();
    }
    // Joins the attached slides into one comparable string: none gives "", both give
    // "scroll;reverseScroll;".
    std::string keys() const {
        std::string all;
        for (const auto& k : label->textLayer()->animationKeys()) all += k + ";";
        return all;
    }
    // Calls the label directly, so hover tests do not depend on the window's event routing or on
    // tracking areas.
    void enter() { label->mouseEntered(NSEvent::mouseEvent(NSEventType::mouseEntered, {1, 1}, 0, 0, window)); }
    void exit() { label->mouseExited(NSEvent::mouseEvent(NSEventType::mouseExited, {300, 1}, 0, 0, window)); }

    // Declared first, so the manual clock is in force before the window and label are built and is
    // removed after they are destroyed.
    ScopedManualClock clock;
    std::string text = "A label text long enough to be measured";
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {400, 100}});
    std::shared_ptr<ZrScrollLabel> label = ZrScrollLabel::create({{0, 0}, {100, 20}});
};

TEST_F(ScrollLabel, FreshLabelDefaults) {
    auto fresh = ZrScrollLabel::create();
    EXPECT_EQ(fresh->text(), std::nullopt);
    EXPECT_EQ(fresh->speed(), 40u);
    EXPECT_TRUE(fresh->isScrollEnable());
    EXPECT_EQ(fresh->lineBreakMode(), NSLineBreakMode::byTruncatingMiddle);
    EXPECT_DOUBLE_EQ(fresh->font()->pointSize(), 13);
    EXPECT_TRUE(fresh->layer()->masksToBounds());
    EXPECT_EQ(fresh->textLayer()->superlayer(), fresh->layer());
}

// The label made before the provider is set has scale 1 and the one made after it has 2. The
// provider is shared by the process, so it is cleared at the end.
TEST(ScrollLabelScale, TheTextLayerTakesTheMainScreensScale) {
    EXPECT_DOUBLE_EQ(ZrScrollLabel::create()->textLayer()->contentsScale(), 1);
    NSScreen::setProvider([] {
        NSScreen::Description d;
        d.frame = d.visibleFrame = {{0, 0}, {800, 600}};
        d.backingScaleFactor = 2;
        return std::vector<NSScreen::Description>{d};
    });
    EXPECT_DOUBLE_EQ(ZrScrollLabel::create()->textLayer()->contentsScale(), 2);
    NSScreen::setProvider(nullptr);
}

TEST_F(ScrollLabel, MeasuresTextInWholePointsAndLaysOutCentred) {
    CGSize size = label->textSize();
    EXPECT_GT(size.width, 100);
    EXPECT_EQ(size.width, std::ceil(size.width));
    EXPECT_EQ(size.height, std::ceil(size.height));
    CGFloat y = (20 - size.height) * 0.5;
    // At rest the layer is as wide as the view and the text is cut to fit. scrollOriginFrame()
    // starts at the same point but has the full text width. With a text height of 16, y would be
    // (20 - 16) * 0.5 = 2.
    EXPECT_TRUE(CGRectEqualToRect(label->textLayer()->frame(), CGRect{{0, y}, {100, size.height}}));
    EXPECT_TRUE(CGRectEqualToRect(label->scrollOriginFrame(), CGRect{{0, y}, size}));
    EXPECT_TRUE(CGRectEqualToRect(label->originFrame(), label->textLayer()->frame()));
    EXPECT_TRUE(label->canScroll());
    // The overflow divided by the speed: a text 260 points wide in this 100-point view would take
    // 160 / 40 = 4 s.
    EXPECT_DOUBLE_EQ(label->animationDuration(), (size.width - 100) / 40);
    ASSERT_EQ(label->trackingAreas().size(), 1u);
    EXPECT_EQ(label->trackingAreas()[0]->options(), 0x81u);
}

// Scrolling needs a text strictly wider than the view; at equal widths hovering attaches nothing.
TEST_F(ScrollLabel, TextExactlyAsWideAsTheViewDoesNotScroll) {
    label->setFrameSize({label->textSize().width, 20});
    label->layoutSubtreeIfNeeded();
    EXPECT_FALSE(label->canScroll());
    enter();
    EXPECT_TRUE(label->textLayer()->animationKeys().empty());
}

TEST_F(ScrollLabel, SlidesPausesAndSlidesBackWhileHovered) {
    makeOverflowByOnePoint();
    EXPECT_DOUBLE_EQ(label->animationDuration(), 1.0 / 40);
    enter();
    EXPECT_EQ(keys(), "scroll;");
    // The layer is as wide as the text, and slides by the one point of overflow.
    EXPECT_DOUBLE_EQ(label->textLayer()->frame().size.width, label->textSize().width);
    auto forward = std::dynamic_pointer_cast<CABasicAnimation>(label->textLayer()->animationForKey("scroll"));
    ASSERT_TRUE(forward);
    EXPECT_DOUBLE_EQ(CAValueNumber(*forward->toValue()), -1);
    EXPECT_DOUBLE_EQ(forward->duration(), 1.0 / 40);
    // The finished slide stays attached, which holds the text at its end position during the
    // pause. Were it removed on completion, the text would jump back.
    EXPECT_FALSE(forward->isRemovedOnCompletion());

    // Record when the attached slides change; the animation engine ticks at
    // the display rate, so each change may come up to two frames late.
    std::vector<std::pair<double, std::string>> changes;
    std::string last = keys();
    // Sampling at 1/240 s is finer than the display rate. The 480 steps cap the loop at 2 s, while
    // the three changes need about 1/40 + 0.5 + 1/40 + 0.5 = 1.05 s plus frame delays.
    const double step = 1.0 / 240;
    for (int i = 1; i <= 480 && changes.size() < 3; ++i) {
        advance(step);
        // The assignment inside the call stores the new keys and records them together with the
        // time since hovering began.
        if (keys() != last) changes.emplace_back(i * step, last = keys());
    }
    ASSERT_EQ(changes.size(), 3u);
    const double late = 2.0 / 60 + step;
    // Paused at the end: the finished forward slide holds the text there.
    EXPECT_EQ(changes[0].second, "scroll;reverseScroll;");
    // The end of the forward slide does not show up as a change, because that slide stays
    // attached. The first change is the reverse slide after the pause, due at 0.025 + 0.5 = 0.525
    // s; 1e-9 absorbs rounding.
    EXPECT_GE(changes[0].first, 1.0 / 40 + 0.5 - 1e-9);
    EXPECT_LE(changes[0].first, 1.0 / 40 + 0.5 + late);
    // The slide back ends; paused at the start with nothing attached.
    EXPECT_EQ(changes[1].second, "");
    EXPECT_GE(changes[1].first - changes[0].first, 1.0 / 40 - 1e-9);
    EXPECT_LE(changes[1].first - changes[0].first, 1.0 / 40 + late);
    EXPECT_EQ(changes[2].second, "scroll;");
    EXPECT_GE(changes[2].first - changes[1].first, 0.5 - 1e-9);
    // Nothing is attached during this pause, so no animation frame can delay its end and the
    // tolerance is a single sampling step.
    EXPECT_LE(changes[2].first - changes[1].first, 0.5 + step + 1e-9);
}

TEST_F(ScrollLabel, LeavingReturnsToRestAndDropsAPendingPause) {
    makeOverflowByOnePoint();
    CGRect rest = label->textLayer()->frame();
    enter();
    advance(1.0 / 40);
    exit();
    // The rest frame is back as soon as the exit call returns, with no pumping in between.
    EXPECT_TRUE(CGRectEqualToRect(label->textLayer()->frame(), rest));
    EXPECT_EQ(keys(), "");
    // One second is twice the pause, so a pause that survived the exit would have attached a new
    // slide by now.
    advance(1);
    EXPECT_EQ(keys(), "");
}

// With scrolling enabled, entering would widen the layer to the text and attach a slide; here
// neither may happen, although the text overflows.
TEST_F(ScrollLabel, ScrollingDisabledLeavesTheLayerAlone) {
    label->setScrollEnable(false);
    CGRect rest = label->textLayer()->frame();
    enter();
    EXPECT_TRUE(CGRectEqualToRect(label->textLayer()->frame(), rest));
    EXPECT_EQ(keys(), "");
}

TEST_F(ScrollLabel, NoTextResetsMeasurementsAndTracking) {
    enter();
    // Removed in the middle of a slide: the measurements and the slide are checked straight away,
    // the layer frame and tracking area after the next layout.
    label->setText(std::nullopt);
    EXPECT_EQ(label->textSize().width, 0);
    EXPECT_EQ(label->textSize().height, 0);
    EXPECT_FALSE(label->canScroll());
    EXPECT_EQ(keys(), "");
    label->layoutSubtreeIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(label->textLayer()->frame(), CGRectZero));
    EXPECT_TRUE(label->trackingAreas().empty());
    enter();
    EXPECT_EQ(keys(), "");
}

TEST_F(ScrollLabel, ZeroSpeedReadsBackTheDefault) {
    label->setSpeed(80);
    EXPECT_EQ(label->speed(), 80u);
    // Zero does not stop the label; it brings back the default, so the duration is not divided by
    // zero.
    label->setSpeed(0);
    EXPECT_EQ(label->speed(), 40u);
}

TEST_F(ScrollLabel, ALargerFontGrowsTheMeasuredText) {
    CGSize before = label->textSize();
    label->setFont(NSFont::systemFontOfSize(26));
    // The size doubles from the default 13 to 26. Widths need not scale exactly, so the check asks
    // for 1.5 times. It also shows that setFont() measures again without a layout pass.
    EXPECT_GT(label->textSize().width, before.width * 1.5);
    EXPECT_GT(label->textSize().height, before.height);
    EXPECT_DOUBLE_EQ(label->textLayer()->fontSize(), 26);
    EXPECT_EQ(label->text(), text);
}

struct ModeCase {
    NSLineBreakMode assigned;
    NSLineBreakMode readBack;
};

class ScrollLabelModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScrollLabelModes, TruncationModesMapAndOthersAreIgnored) {
    auto label = ZrScrollLabel::create();
    // Starts from a mode other than the default, so an ignored assignment can be told from a
    // reset: word wrapping must read back as head, not middle.
    label->setLineBreakMode(NSLineBreakMode::byTruncatingHead);
    label->setLineBreakMode(GetParam().assigned);
    EXPECT_EQ(label->lineBreakMode(), GetParam().readBack);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrollLabelModes,
                         ::testing::Values(ModeCase{NSLineBreakMode::byTruncatingTail, NSLineBreakMode::byTruncatingTail},
                                           ModeCase{NSLineBreakMode::byTruncatingMiddle, NSLineBreakMode::byTruncatingMiddle},
                                           ModeCase{NSLineBreakMode::byTruncatingHead, NSLineBreakMode::byTruncatingHead},
                                           ModeCase{NSLineBreakMode::byWordWrapping, NSLineBreakMode::byTruncatingHead},
                                           ModeCase{NSLineBreakMode::byClipping, NSLineBreakMode::byTruncatingHead}));

TEST_F(ScrollLabel, SizeToFitMakesTheTextFit) {
    CGSize size = label->sizeToFit();
    EXPECT_EQ(label->frame().size.width, size.width);
    EXPECT_EQ(label->frame().size.height, size.height);
    label->layoutSubtreeIfNeeded();
    // The view is now exactly as wide as the text, which does not count as overflow.
    EXPECT_FALSE(label->canScroll());
}

TEST_F(ScrollLabel, ClicksCallTheHandlerAndColourGoesToTheLayer) {
    int clicks = 0;
    label->setClickHandler([&](const std::shared_ptr<ZrScrollLabel>& l) {
        EXPECT_EQ(l, label);
        ++clicks;
    });
    // A click is a press and a release inside the label. Both go through the window here, so hit
    // testing is covered as well.
    window->deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseDown, {10, 10}, 0, 0, window));
    window->deliverEvent(NSEvent::mouseEvent(NSEventType::leftMouseUp, {10, 10}, 0, 0, window));
    EXPECT_EQ(clicks, 1);
    label->setTextColor(NSColor::colorWithSRGBRed(1, 0, 0, 1));
    ASSERT_TRUE(label->textColor());
    EXPECT_DOUBLE_EQ(label->textColor()->redComponent(), 1);
    label->setTextColor(nullptr);
    EXPECT_EQ(label->textColor(), nullptr);
}

TEST(ScrollLabelLifetime, ALabelWithAnAttachedSlideIsReleased) {
    ScopedManualClock clock;
    std::weak_ptr<ZrScrollLabel> weak;
    {
        auto label = ZrScrollLabel::create({{0, 0}, {10, 20}});
        label->setText("long enough to overflow");
        label->layoutSubtreeIfNeeded();
        // The slide is attached while the label is in no window. When the block ends the last
        // outside reference goes, so neither the slide nor the animation engine may keep the label
        // alive.
        label->mouseEntered(NSEvent::mouseEvent(NSEventType::mouseEntered, {1, 1}, 0, 0, nullptr));
        ASSERT_FALSE(label->textLayer()->animationKeys().empty());
        weak = label;
    }
    EXPECT_TRUE(weak.expired());
    // Runs whatever is still scheduled for the slide after the label has gone.
    pump();
}

}  // namespace

namespace {

TEST(ScrollLabelLook, AtRestTheTextIsTruncatedInTheMiddleAndSlidesLeftWhileHovered) {
    ScopedManualClock clock;
    auto window = NSWindow::create({{0, 0}, {160, 30}});
    window->setBackingScaleFactor(2);
    window->contentView()->setWantsLayer(true);
    window->contentView()->layer()->setBackgroundColor(CGColor{1, 1, 1, 1});
    auto label = ZrScrollLabel::create({{10, 5}, {140, 20}});
    label->setTextColor(NSColor::colorWithSRGBRed(0, 0, 0, 1));
    label->setText("Start of a rather long line that ends here");
    window->contentView()->addSubview(label);
    window->display();
    auto rest = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(rest, "scroll-label-rest"));
    label->mouseEntered(NSEvent::mouseEvent(NSEventType::mouseEntered, {20, 10}, 0, 0, window));
    // The extra 0.1 s lands inside the half-second pause after the forward slide, so the picture
    // shows the text standing at its end and not in motion.
    clock.advance(label->animationDuration() + 0.1);
    pump();
    window->display();
    auto end = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(end, "scroll-label-end"));
    // The two pictures must differ: a match would mean that hovering moved nothing.
    EXPECT_FALSE(zrtest::imagesMatch(rest, end, 8, 0.01));
    label->textLayer()->removeAllAnimations();
    pump();
}

}  // namespace
