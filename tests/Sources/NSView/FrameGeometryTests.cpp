/*
 * Moves and sizes views through small helpers and compares the resulting frames with worked-out
 * rectangles. One part covers the threshold below which setFrameIfChanged leaves a view alone; the
 * others cover setters, placement beside a sibling, placement inside a superview, and the readers.
 * The tables build new views for each row, so no result leaks into the next. CountingView records
 * the frames set on it, which tells an untouched view from one given the same frame again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "NSView/FrameGeometry.h"
#include "ViewExtensionsTesting.h"

namespace {

using viewext::CountingView;
using viewext::same;

// Gives failure messages a readable rectangle, with six decimals as std::to_string prints them.
std::string text(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

// One row for the threshold test: the frame before, the frame asked for, and whether the view
// should receive it.
struct RuleCase {
    const char* name;
    CGRect start;
    CGRect wanted;
    bool moves;
};

TEST(FrameGeometry, TheTenthOfAPointRule) {
    // A side counts as changed when it differs by more than 0.1, up or down; exactly 0.1 is not
    // enough. The sides are judged one by one, not added up, and one changed side is enough to set
    // the frame.
    const RuleCase cases[] = {
        {"x by 0.05", {{0, 0}, {10, 10}}, {{0.05, 0}, {10, 10}}, false},
        {"x by exactly 0.1", {{0, 0}, {10, 10}}, {{0.1, 0}, {10, 10}}, false},
        {"x by 0.11", {{0, 0}, {10, 10}}, {{0.11, 0}, {10, 10}}, true},
        {"width by 0.2", {{5, 5}, {10, 10}}, {{5, 5}, {10.2, 10}}, true},
        {"y by 0.05 rides along with width by 0.5", {{5, 5}, {10, 10}}, {{5, 5.05}, {10.5, 10}}, true},
        {"height by -0.1", {{5, 5}, {10, 10}}, {{5, 5}, {10, 9.9}}, false},
        {"height by -0.3", {{5, 5}, {10, 10}}, {{5, 5}, {10, 9.7}}, true},
    };
    for (const auto& c : cases) {
        auto view = CountingView::make(c.start);
        zr::setFrameIfChanged(*view, c.wanted.origin.x, c.wanted.origin.y, c.wanted.size.width, c.wanted.size.height);
        // Counting the writes is needed because a small refused move and a small accepted one
        // differ by less than a tenth of a point.
        ASSERT_EQ(view->frames.size(), c.moves ? 1u : 0u) << c.name;
        // The whole new rectangle, small changes included.
        EXPECT_TRUE(same(view->frame(), c.moves ? c.wanted : c.start)) << c.name << " " << text(view->frame());
    }
}

TEST(FrameGeometry, NaNNeverCountsAsAChangeButRidesAlong) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto view = CountingView::make({{0, 0}, {10, 10}});
    // A comparison with NaN is false, so the difference never exceeds the threshold and no frame
    // is set.
    zr::setFrameIfChanged(*view, nan, 0, 10, 10);
    EXPECT_TRUE(view->frames.empty());
    // The width grows by 10 and triggers the write, which takes the whole rectangle as given, NaN
    // included.
    zr::setFrameIfChanged(*view, nan, 0, 20, 10);
    ASSERT_EQ(view->frames.size(), 1u);
    EXPECT_TRUE(std::isnan(view->frames[0].origin.x));
    EXPECT_EQ(view->frames[0].size.width, 20);
}

// The setter is wrapped in a lambda because many helper names are overloaded and return a
// reference, while the table needs one common signature.
struct SetterCase {
    const char* name;
    std::function<void(NSView&)> apply;
    CGRect expected;
};

// Each case starts from a view at (10, 20, 40, 30).
TEST(FrameGeometry, SettersAndPlacementFormTheWholeRectangle) {
    // Edge and centre setters move the view and keep its size. With a size of 40 by 30, right 100
    // gives x = 100 - 40 = 60, bottom 100 gives y = 70, centerX 100 gives x = 100 - 20 = 80, and
    // centerY 100 gives y = 85. An absent value in frameIs keeps the current one, so a call with
    // four of them changes nothing.
    const SetterCase cases[] = {
        {"x", [](NSView& v) { zr::x(v, 5); }, {{5, 20}, {40, 30}}},
        {"left", [](NSView& v) { zr::left(v, 6); }, {{6, 20}, {40, 30}}},
        {"leftSpaceToSuper", [](NSView& v) { zr::leftSpaceToSuper(v, 7); }, {{7, 20}, {40, 30}}},
        {"y", [](NSView& v) { zr::y(v, 5); }, {{10, 5}, {40, 30}}},
        {"topSpaceToSuper", [](NSView& v) { zr::topSpaceToSuper(v, 8); }, {{10, 8}, {40, 30}}},
        {"width", [](NSView& v) { zr::width(v, 50); }, {{10, 20}, {50, 30}}},
        {"height", [](NSView& v) { zr::height(v, 50); }, {{10, 20}, {40, 50}}},
        {"right", [](NSView& v) { zr::right(v, 100); }, {{60, 20}, {40, 30}}},
        {"bottom", [](NSView& v) { zr::bottom(v, 100); }, {{10, 70}, {40, 30}}},
        {"centerX", [](NSView& v) { zr::centerX(v, 100); }, {{80, 20}, {40, 30}}},
        {"centerY", [](NSView& v) { zr::centerY(v, 100); }, {{10, 85}, {40, 30}}},
        {"originIs", [](NSView& v) { zr::originIs(v, 1, 2); }, {{1, 2}, {40, 30}}},
        {"originIs point", [](NSView& v) { zr::originIs(v, CGPoint{3, 4}); }, {{3, 4}, {40, 30}}},
        {"sizeIs", [](NSView& v) { zr::sizeIs(v, 7, 8); }, {{10, 20}, {7, 8}}},
        {"sizeIs size", [](NSView& v) { zr::sizeIs(v, CGSize{9, 6}); }, {{10, 20}, {9, 6}}},
        {"centerIs", [](NSView& v) { zr::centerIs(v, 50, 50); }, {{30, 35}, {40, 30}}},
        {"frameIs", [](NSView& v) { zr::frameIs(v, 1, 2, 3, 4); }, {{1, 2}, {3, 4}}},
        {"frameIs height only",
         [](NSView& v) { zr::frameIs(v, std::nullopt, std::nullopt, std::nullopt, 12.0); },
         {{10, 20}, {40, 12}}},
        {"frameIs nothing",
         [](NSView& v) { zr::frameIs(v, std::nullopt, std::nullopt, std::nullopt, std::nullopt); },
         {{10, 20}, {40, 30}}},
        {"offsetX", [](NSView& v) { zr::offsetX(v, -4); }, {{6, 20}, {40, 30}}},
        {"offsetY", [](NSView& v) { zr::offsetY(v, 4); }, {{10, 24}, {40, 30}}},
        {"offset", [](NSView& v) { zr::offset(v, CGPoint{1, -1}); }, {{11, 19}, {40, 30}}},
        {"properties", [](NSView& v) { zr::setCenter(v, {0, 0}); }, {{-20, -15}, {40, 30}}},
        {"setRight", [](NSView& v) { zr::setRight(v, 45); }, {{5, 20}, {40, 30}}},
        {"setBottom", [](NSView& v) { zr::setBottom(v, 45); }, {{10, 15}, {40, 30}}},
        {"setSize", [](NSView& v) { zr::setSize(v, {1, 1}); }, {{10, 20}, {1, 1}}},
    };
    for (const auto& c : cases) {
        auto view = NSView::create({{10, 20}, {40, 30}});
        c.apply(*view);
        EXPECT_TRUE(same(view->frame(), c.expected)) << c.name << " " << text(view->frame());
    }
}

TEST(FrameGeometry, PlacementBesideASibling) {
    // self (10, 20, 40, 30); other (100, 40, 30, 30).
    struct Case {
        const char* name;
        std::function<void(NSView&, const NSView&)> apply;
        CGRect expected;
    };
    // The sibling spans 100 to 130 across and 40 to 70 down. Aligning right edges gives x = 130 -
    // 40 = 90, and centres give x = 115 - 20 = 95; an offset is then added. The SpaceTo helpers
    // leave a gap outside the sibling, with y growing downwards: topSpaceTo 8 gives 70 + 8 = 78,
    // bottomSpaceTo 4 gives 40 - 4 - 30 = 6, leftSpaceTo 4 gives 134, and rightSpaceTo 4 gives 100
    // - 4 - 40 = 56.
    const Case placements[] = {
        {"x", [](NSView& v, const NSView& o) { zr::x(v, o); }, {{100, 20}, {40, 30}}},
        {"y", [](NSView& v, const NSView& o) { zr::y(v, o); }, {{10, 40}, {40, 30}}},
        {"origin", [](NSView& v, const NSView& o) { zr::origin(v, o); }, {{100, 40}, {40, 30}}},
        {"right", [](NSView& v, const NSView& o) { zr::right(v, o); }, {{90, 20}, {40, 30}}},
        {"bottom", [](NSView& v, const NSView& o) { zr::bottom(v, o); }, {{10, 40}, {40, 30}}},
        {"width", [](NSView& v, const NSView& o) { zr::width(v, o); }, {{10, 20}, {30, 30}}},
        {"size", [](NSView& v, const NSView& o) { zr::size(v, o); }, {{10, 20}, {30, 30}}},
        {"centerX", [](NSView& v, const NSView& o) { zr::centerX(v, o); }, {{95, 20}, {40, 30}}},
        {"center", [](NSView& v, const NSView& o) { zr::center(v, o); }, {{95, 40}, {40, 30}}},
        {"x offset", [](NSView& v, const NSView& o) { zr::x(v, o, 5); }, {{105, 20}, {40, 30}}},
        {"top offset", [](NSView& v, const NSView& o) { zr::top(v, o, 5); }, {{10, 45}, {40, 30}}},
        {"right offset", [](NSView& v, const NSView& o) { zr::right(v, o, 5); }, {{95, 20}, {40, 30}}},
        {"bottom offset", [](NSView& v, const NSView& o) { zr::bottom(v, o, 5); }, {{10, 45}, {40, 30}}},
        {"centerY offset", [](NSView& v, const NSView& o) { zr::centerY(v, o, 10); }, {{10, 50}, {40, 30}}},
        {"topSpaceTo", [](NSView& v, const NSView& o) { zr::topSpaceTo(v, o, 8); }, {{10, 78}, {40, 30}}},
        {"leftSpaceTo", [](NSView& v, const NSView& o) { zr::leftSpaceTo(v, o, 4); }, {{134, 20}, {40, 30}}},
        {"bottomSpaceTo", [](NSView& v, const NSView& o) { zr::bottomSpaceTo(v, o, 4); }, {{10, 6}, {40, 30}}},
        {"rightSpaceTo", [](NSView& v, const NSView& o) { zr::rightSpaceTo(v, o, 4); }, {{56, 20}, {40, 30}}},
    };
    for (const auto& c : placements) {
        auto view = NSView::create({{10, 20}, {40, 30}});
        // The two views have no common superview; placement reads just their frames, so the caller
        // must see that both use the same coordinates.
        auto other = NSView::create({{100, 40}, {30, 30}});
        c.apply(*view, *other);
        EXPECT_TRUE(same(view->frame(), c.expected)) << c.name << " " << text(view->frame());
    }
}

TEST(FrameGeometry, PlacementInsideTheSuperviewUsesOnlyItsSize) {
    struct Case {
        const char* name;
        std::function<void(NSView&)> apply;
        CGRect expected;
    };
    // In a superview of 300 by 200, the right edge gives x = 300 - 40 = 260 and the centre x = 150
    // - 20 = 130. A space of 10 on the right gives 250. edgeToSuper changes the size too: insets
    // of 10 left and right and 5 above and below leave 280 by 190.
    const Case cases[] = {
        {"rightEqualToSuper", [](NSView& v) { zr::rightEqualToSuper(v); }, {{260, 20}, {40, 30}}},
        {"bottomEqualToSuper", [](NSView& v) { zr::bottomEqualToSuper(v); }, {{10, 170}, {40, 30}}},
        {"centerEqualToSuper", [](NSView& v) { zr::centerEqualToSuper(v); }, {{130, 85}, {40, 30}}},
        {"centerXEqualToSuper", [](NSView& v) { zr::centerXEqualToSuper(v); }, {{130, 20}, {40, 30}}},
        {"centerYEqualToSuper", [](NSView& v) { zr::centerYEqualToSuper(v); }, {{10, 85}, {40, 30}}},
        {"rightSpaceToSuper", [](NSView& v) { zr::rightSpaceToSuper(v, 10); }, {{250, 20}, {40, 30}}},
        {"bottomSpaceToSuper", [](NSView& v) { zr::bottomSpaceToSuper(v, 10); }, {{10, 160}, {40, 30}}},
        {"edgeToSuper", [](NSView& v) { zr::edgeToSuper(v, 5, 10, 5, 10); }, {{10, 5}, {280, 190}}},
    };
    for (const auto& c : cases) {
        // The superview's origin plays no part.
        auto superview = NSView::create({{77, 55}, {300, 200}});
        auto view = NSView::create({{10, 20}, {40, 30}});
        superview->addSubview(view);
        c.apply(*view);
        EXPECT_TRUE(same(view->frame(), c.expected)) << c.name << " " << text(view->frame());

        // Without a superview there is no size to measure against, so the helpers set no frame at
        // all, not even the current one.
        auto orphan = CountingView::make({{10, 20}, {40, 30}});
        c.apply(*orphan);
        EXPECT_TRUE(orphan->frames.empty()) << c.name << " without a superview";
    }
}

TEST(FrameGeometry, ReadersAndAChain) {
    auto view = NSView::create({{10, 20}, {40, 30}});
    EXPECT_EQ(zr::maxX(*view), 50);
    EXPECT_EQ(zr::maxY(*view), 50);
    EXPECT_EQ(zr::bottom(*view), 50);
    EXPECT_EQ(zr::right(*view), 50);
    EXPECT_EQ(zr::centerX(*view), 30);
    EXPECT_EQ(zr::centerY(*view), 35);
    // Unlike centerX and centerY, which give the middle in the superview's coordinates (10 + 20 =
    // 30), centerPoint is half the size, in the view's own coordinates.
    EXPECT_EQ(zr::centerPoint(*view).x, 20);
    EXPECT_EQ(zr::centerPoint(*view).y, 15);

    auto icon = NSView::create({{8, 8}, {20, 20}});
    auto title = NSView::create({{40, 4}, {100, 28}});
    auto badge = NSView::create();
    // Read from the inside out: the badge becomes 16 by 16, then its middle goes to the title's, 4
    // + 14 = 18, so y = 18 - 8 = 10, then x = 28 + 6 = 34, past the icon's right edge. The size
    // has to come first, because centring uses the height.
    NSView& placed = zr::leftSpaceTo(zr::centerY(zr::sizeIs(*badge, 16, 16), *title), *icon, 6);
    // The helpers return the view they were given, not a copy, which is what makes the chain work.
    EXPECT_EQ(&placed, badge.get());
    EXPECT_TRUE(same(badge->frame(), {{34, 10}, {16, 16}})) << text(badge->frame());
}

}  // namespace
