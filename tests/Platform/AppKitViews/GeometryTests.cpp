/*
 * Tests the arithmetic that places views: converting points and rects between views and their
 * window, finding the view under a point, resizing with the parent and clipping to ancestors. Most
 * tests start from a small tree of a window, an outer and an inner view, whose flipping and bounds
 * origin can be chosen. The expected values are worked out by hand from those frames, so changing
 * a frame of the tree means recomputing them.
 */
#include <gtest/gtest.h>

#include "ViewTesting.h"

using viewtest::RecordingView;

namespace {

// A window of 200 x 100 holding outer (20,10 160x80) holding inner (10,20 50x30).
struct Tree {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 100}});
    std::shared_ptr<RecordingView> outer, inner;
    // The bounds origin defaults to zero. Flipping is fixed when the views are made, so each
    // combination needs a tree of its own.
    Tree(bool outerFlipped, bool innerFlipped, CGPoint outerBounds = {}) {
        outer = RecordingView::make({{20, 10}, {160, 80}}, "outer", outerFlipped);
        inner = RecordingView::make({{10, 20}, {50, 30}}, "inner", innerFlipped);
        outer->setBoundsOrigin(outerBounds);
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
    }
};

// One place given in two coordinate systems, so a single row checks the conversion in both
// directions.
struct ConversionCase {
    bool outerFlipped, innerFlipped;
    CGPoint outerBounds;
    CGPoint innerPoint;   // in inner's coordinates
    CGPoint windowPoint;  // the same place in the window
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, PointsGoToTheWindowAndBack) {
    const auto& c = GetParam();
    Tree t(c.outerFlipped, c.innerFlipped, c.outerBounds);
    // A null view stands for the window's own coordinates. Unflipped, x is 20 + 10 + 5 = 35 and y
    // is 10 + 20 + 5 = 35.
    CGPoint w = t.inner->convertPointToView(c.innerPoint, nullptr);
    EXPECT_DOUBLE_EQ(w.x, c.windowPoint.x);
    EXPECT_DOUBLE_EQ(w.y, c.windowPoint.y);
    CGPoint back = t.inner->convertPointFromView(c.windowPoint, nullptr);
    EXPECT_DOUBLE_EQ(back.x, c.innerPoint.x);
    EXPECT_DOUBLE_EQ(back.y, c.innerPoint.y);
    // Between two views directly: through the window.
    CGPoint inOuter = t.inner->convertPointToView(c.innerPoint, t.outer);
    CGPoint again = t.outer->convertPointToView(inOuter, nullptr);
    EXPECT_DOUBLE_EQ(again.x, c.windowPoint.x);
    EXPECT_DOUBLE_EQ(again.y, c.windowPoint.y);
}

INSTANTIATE_TEST_SUITE_P(Views, Conversion,
                         ::testing::Values(
                             // Unflipped throughout: offsets add up.
                             ConversionCase{false, false, {}, {5, 5}, {35, 35}},
                             // Inner flipped: its y runs down from its top edge (y 50 in outer).
                             ConversionCase{false, true, {}, {5, 5}, {35, 55}},
                             // Outer flipped: inner's frame counts down from outer's top (window y 90),
                             // so its bottom edge is at window y 40.
                             ConversionCase{true, false, {}, {5, 5}, {35, 45}},
                             // Both flipped: inner's y runs down, from 20 below outer's top.
                             ConversionCase{true, true, {}, {5, 5}, {35, 65}},
                             // Outer's bounds origin shifts what it shows (scrolling).
                             ConversionCase{false, false, {10, 5}, {5, 5}, {25, 30}}));

TEST(NSViewGeometry, RectanglesConvertAsTheirCornersAndComeOutStandardised) {
    Tree t(false, true);
    CGRect r = t.inner->convertRectToView({{0, 0}, {10, 10}}, nullptr);
    // The flipped inner has its (0, 0) at window (30, 60) and the rect runs down from there to y
    // 50. The result is given by its lower-left corner with a positive height, not as a height of
    // -10.
    EXPECT_EQ(r, (CGRect{{30, 50}, {10, 10}}));
    EXPECT_EQ(t.inner->convertRectFromView(r, nullptr), (CGRect{{0, 0}, {10, 10}}));
}

TEST(NSViewGeometry, HitTestFindsTheTopmostVisibleViewAndSkipsHiddenOnes) {
    Tree t(false, false);
    // In the window this covers x 30 to 50 and y 30 to 40, wholly inside inner, so (35, 35) hits
    // both and the order of adding decides.
    auto over = RecordingView::make({{10, 20}, {20, 10}}, "over");
    t.outer->addSubview(over);  // on top of inner's lower-left part
    auto& content = t.window->contentView();
    EXPECT_EQ(content->hitTest({35, 35}), over);
    EXPECT_EQ(content->hitTest({55, 45}), t.inner);
    EXPECT_EQ(content->hitTest({150, 80}), t.outer);
    EXPECT_EQ(content->hitTest({5, 5}), content);
    // Outside the content view the result is null, unlike a point on empty content, which gives
    // the content view itself.
    EXPECT_EQ(content->hitTest({250, 5}), nullptr);
    over->setHidden(true);
    EXPECT_EQ(content->hitTest({35, 35}), t.inner);
    // Hiding a parent takes its whole subtree out of the search, so inner is skipped although it
    // is not hidden itself.
    t.outer->setHidden(true);
    EXPECT_EQ(content->hitTest({35, 35}), content);
}

// A control that lets clicks through to what lies behind it.
struct PassThrough : RecordingView {
    using RecordingView::RecordingView;
    std::shared_ptr<NSView> hitTest(CGPoint p) override {
        auto hit = NSView::hitTest(p);
        // Gives up only hits on the view itself. A hit on one of its subviews is returned, so
        // buttons placed on such a view would still get their clicks.
        return hit.get() == this ? nullptr : hit;
    }
};

TEST(NSViewGeometry, AnOverriddenHitTestLetsTheClickFallToTheViewBehind) {
    Tree t(false, false);
    // Covers the whole of outer and lies on top, so without the override both points below would
    // hit it. The search has to go on to the siblings behind and then to outer itself when a
    // subview answers null.
    auto glass = std::make_shared<PassThrough>(CGRect{{0, 0}, {160, 80}});
    t.outer->addSubview(glass);
    EXPECT_EQ(t.window->contentView()->hitTest({35, 35}), t.inner);
    EXPECT_EQ(t.window->contentView()->hitTest({150, 80}), t.outer);
}

// A rect includes one of its two horizontal edges: the upper one, y 10, when unflipped, and y 0
// when flipped. The edge at the largest x is left out. Adjacent rects thus never both claim a
// point on the line they share.
TEST(NSViewGeometry, EdgesCountAsThePlatformCountsThem) {
    auto flat = RecordingView::make({{0, 0}, {10, 10}}, "v");
    auto flipped = RecordingView::make({{0, 0}, {10, 10}}, "f", true);
    CGRect r{{0, 0}, {10, 10}};
    EXPECT_TRUE(flat->mouseInRect({0, 10}, r));
    EXPECT_FALSE(flat->mouseInRect({0, 0}, r));
    EXPECT_TRUE(flipped->mouseInRect({0, 0}, r));
    EXPECT_FALSE(flipped->mouseInRect({0, 10}, r));
    EXPECT_FALSE(flat->mouseInRect({10, 5}, r));
}

// The parent grows by 20 on each axis. Where one part is flexible it takes all 20; with a flexible
// left margin and width each takes 10, giving x 20 and width 50, an equal split and not one in
// proportion to size.
TEST(NSViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts) {
    auto parent = NSView::create({{0, 0}, {100, 100}});
    struct Case {
        NSAutoresizingMaskOptions mask;
        CGRect after;
    };
    const Case cases[] = {
        {NSViewWidthSizable | NSViewHeightSizable, {{10, 10}, {60, 40}}},
        {NSViewMinXMargin | NSViewMaxYMargin, {{30, 10}, {40, 20}}},
        {NSViewMinXMargin | NSViewWidthSizable, {{20, 10}, {50, 20}}},
        {NSViewNotSizable, {{10, 10}, {40, 20}}},
    };
    for (const auto& c : cases) {
        // Back to the starting size before the child is added, so that the shrinking does not
        // resize the new child.
        parent->setFrameSize({100, 100});
        auto child = NSView::create({{10, 10}, {40, 20}});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrameSize({120, 120});
        EXPECT_EQ(child->frame(), c.after) << c.mask;
        child->removeFromSuperview();
    }
}

TEST(NSViewGeometry, VisibleRectIsClippedByTheSuperviews) {
    Tree t(false, false);
    t.inner->setFrame({{140, 60}, {50, 30}});  // sticks out of outer's right and top
    // Inner starts at x 140 of 160 and y 60 of 80, which leaves 20 x 20 inside outer. The result
    // is in inner's own coordinates, hence the origin of zero.
    EXPECT_EQ(t.inner->visibleRect(), (CGRect{{0, 0}, {20, 20}}));
    t.outer->setHidden(true);
    EXPECT_EQ(t.inner->visibleRect(), CGRectZero);
}

}  // namespace
