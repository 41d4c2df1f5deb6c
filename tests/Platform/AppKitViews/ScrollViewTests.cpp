/*
 * Tests how wheels, direct scrolling and resizing move the clip view, how the scroll view shares
 * out its area, and what it posts and draws. Most tests use a 100 by 100 window filled by a scroll
 * view over a plain document of 300 by 400, which lets x run from 0 to 200 and y from 0 to 300.
 * Wheel events are delivered to the window and so travel through the views as real ones would. The
 * result is read back as the origin of the clip view's bounds. The last tests put a clip view
 * subclass into that path.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSTableView.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

namespace {

// A document that leaves wheel events to the scroll view.
class Document : public NSView {
public:
    Document(CGRect frame, bool flipped) : NSView(frame), flipped_(flipped) {}
    bool isFlipped() const override { return flipped_; }

private:
    bool flipped_;
};

struct ScrollScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {100, 100}});
    std::shared_ptr<NSScrollView> scroll = NSScrollView::create({{0, 0}, {100, 100}});
    std::shared_ptr<Document> doc;
    explicit ScrollScene(bool flipped, CGSize size = {300, 400}) : doc(std::make_shared<Document>(CGRect{{0, 0}, size}, flipped)) {
        scroll->setDocumentView(doc);
        window->contentView()->addSubview(scroll);
    }
    // Scrolling moves the clip view's bounds and not the document's frame, so this origin is the
    // scroll position.
    CGPoint origin() const { return scroll->contentView()->bounds().origin; }
    void wheel(CGFloat dx, CGFloat dy, bool precise) {
        // The point is the middle of the window, so the event lands on the document that fills it.
        window->deliverEvent(NSEvent::scrollEvent({50, 50}, dx, dy, precise, 0, 0, window));
    }
};

struct WheelCase {
    bool flipped;
    CGPoint start;
    CGFloat dx, dy;
    bool precise;
    CGPoint expected;
};

TEST(NSScrollView, WheelScrollingMovesTheClipViewAndClampsToTheDocument) {
    // In flipped documents the delta is subtracted, in unflipped ones dy is added to y. From 0 a
    // dy of -1000 would reach 1000 and is held at 400 - 100 = 300; from x 150 a dx of 400 would
    // reach -250 and is held at 0.
    const WheelCase cases[] = {
        // Flipped: the document's top is at y 0; negative deltas move down.
        {true, {0, 0}, 0, -30, true, {0, 30}},
        {true, {0, 0}, 0, 30, true, {0, 0}},
        {true, {0, 100}, 0, 30, true, {0, 70}},
        {true, {0, 0}, 0, -1000, true, {0, 300}},
        {true, {0, 0}, 0, -2, false, {0, 20}},  // two lines of ten points
        {true, {0, 0}, -50, 0, true, {50, 0}},
        {true, {0, 0}, -500, 0, true, {200, 0}},
        {true, {150, 0}, 400, 0, true, {0, 0}},
        // Unflipped: the top is at the largest y; moving down lowers y.
        {false, {0, 300}, 0, -30, true, {0, 270}},
        {false, {0, 0}, 0, -30, true, {0, 0}},
        {false, {0, 250}, 0, 80, true, {0, 300}},
    };
    for (const auto& c : cases) {
        ScrollScene s(c.flipped);
        s.scroll->contentView()->scrollToPoint(c.start);
        // scrollToPoint clamps as well, so a start out of range would quietly test something else.
        ASSERT_EQ(s.origin(), c.start);
        s.wheel(c.dx, c.dy, c.precise);
        EXPECT_EQ(s.origin(), c.expected) << "flipped " << c.flipped << " from " << c.start.x << "," << c.start.y
                                          << " by " << c.dx << "," << c.dy;
    }
}

TEST(NSScrollView, VisibleRectFollowsTheClipBoundsAndStaysInsideTheDocument) {
    ScrollScene s(true);
    s.scroll->contentView()->scrollToPoint({50, 120});
    EXPECT_EQ(s.scroll->contentView()->bounds(), (CGRect{{50, 120}, {100, 100}}));
    EXPECT_EQ(s.scroll->documentVisibleRect(), (CGRect{{50, 120}, {100, 100}}));

    ScrollScene small(true, {60, 40});
    small.scroll->contentView()->scrollToPoint({10, 10});
    EXPECT_EQ(small.origin(), (CGPoint{0, 0})) << "a small document cannot scroll";
    // The visible part is cut to the document, while documentRect below grows to at least the size
    // of the clip view.
    EXPECT_EQ(small.scroll->documentVisibleRect(), (CGRect{{0, 0}, {60, 40}}));
    EXPECT_EQ(small.scroll->contentView()->documentRect(), (CGRect{{0, 0}, {100, 100}}));
}

TEST(NSScrollView, SettingTheBoundsDirectlyIsNotClampedButADocumentResizeIs) {
    ScrollScene s(true);
    // 350 is past the limit of 300 and is kept, because setBoundsOrigin takes the value as it is.
    s.scroll->contentView()->setBoundsOrigin({0, 350});
    EXPECT_EQ(s.origin(), (CGPoint{0, 350}));
    s.scroll->contentView()->scrollToPoint({0, 300});
    // The new limit is 200 - 100 = 100, so the origin of 300 is no longer valid and is pulled
    // back.
    s.doc->setFrameSize({300, 200});
    EXPECT_EQ(s.origin(), (CGPoint{0, 100})) << "the shorter document pulls the view back";
}

TEST(NSScrollView, ContentInsetsWidenTheScrollRange) {
    ScrollScene s(true);
    // The order is top, left, bottom, right. The range of y grows from 0..300 to -10..320.
    s.scroll->setContentInsets(NSEdgeInsetsMake(10, 0, 20, 0));
    s.scroll->contentView()->scrollToPoint({0, -50});
    EXPECT_EQ(s.origin(), (CGPoint{0, -10}));
    s.scroll->contentView()->scrollToPoint({0, 1000});
    EXPECT_EQ(s.origin(), (CGPoint{0, 320}));
}

TEST(NSScrollView, BoundsChangesAndLiveScrollsArePosted) {
    ScrollScene s(true);
    int bounds = 0, live = 0;
    auto center = NSNotificationCenter::defaultCenter();
    auto t1 = center->addObserverForName(NSViewBoundsDidChangeNotification, {}, nullptr, [&](const NSNotificationPtr& n) {
        // The center is shared and the observer is not tied to one object, so posts from other
        // views, such as the window's, must be filtered out.
        if (n->object().asObject() == s.scroll->contentView()) ++bounds;
    });
    auto t2 = center->addObserverForName(NSScrollViewDidLiveScrollNotification, {}, nullptr,
                                         [&](const NSNotificationPtr& n) {
                                             if (n->object().asObject() == s.scroll) ++live;
                                         });
    s.wheel(0, -10, true);
    EXPECT_EQ(bounds, 1);
    EXPECT_EQ(live, 1);
    s.wheel(0, 10, true);
    s.wheel(0, 10, true);  // already at the top: nothing moves, nothing posted
    EXPECT_EQ(bounds, 2);
    EXPECT_EQ(live, 2);
    s.scroll->contentView()->setPostsBoundsChangedNotifications(false);
    // The view still moves here; only the notification is held back.
    s.scroll->contentView()->scrollToPoint({0, 40});
    EXPECT_EQ(bounds, 2);
    // The blocks refer to locals of this test, so they must be gone from the shared center before
    // it returns.
    center->removeObserver(t1.get());
    center->removeObserver(t2.get());
}

TEST(NSScrollView, TheClipViewGetsTheAreaLessBorderScrollersAndHeader) {
    // A legacy scroller takes 15 points and an overlay one none; a border takes 1 on each side.
    // With everything on, 100 - 2 - 15 = 83 is left. The horizontal scroller sits at the bottom,
    // where y starts, so it lifts the clip view to 1 + 15 = 16.
    struct Case {
        NSBorderType border;
        NSScrollerStyle style;
        bool vertical, horizontal;
        CGRect clip;
    } cases[] = {
        {NSBorderType::noBorder, NSScrollerStyle::overlay, true, true, {{0, 0}, {100, 100}}},
        {NSBorderType::noBorder, NSScrollerStyle::legacy, true, false, {{0, 0}, {85, 100}}},
        {NSBorderType::noBorder, NSScrollerStyle::legacy, false, true, {{0, 15}, {100, 85}}},
        {NSBorderType::lineBorder, NSScrollerStyle::legacy, false, false, {{1, 1}, {98, 98}}},
        {NSBorderType::bezelBorder, NSScrollerStyle::legacy, true, true, {{1, 16}, {83, 83}}},
    };
    for (const auto& c : cases) {
        ScrollScene s(true);
        s.scroll->setBorderType(c.border);
        s.scroll->setScrollerStyle(c.style);
        s.scroll->setHasVerticalScroller(c.vertical);
        s.scroll->setHasHorizontalScroller(c.horizontal);
        EXPECT_EQ(s.scroll->contentView()->frame(), c.clip);
        EXPECT_EQ(s.scroll->contentSize(), c.clip.size);
    }
}

TEST(NSScrollView, ATablesHeaderSitsAboveTheClipViewAndFollowsSideways) {
    auto scroll = NSScrollView::create({{0, 0}, {100, 100}});
    auto table = NSTableView::create();
    auto column = NSTableColumn::create("c");
    column->setWidth(300);
    table->addTableColumn(column);
    scroll->setDocumentView(table);
    auto header = table->headerView();
    ASSERT_TRUE(header);
    // The header belongs to the scroll view and not to the table, so it stays in place when the
    // rows scroll up or down.
    EXPECT_EQ(header->superview(), scroll);
    // The header takes the top 28 points, so it starts at 100 - 28 = 72, which is also the height
    // left to the clip view.
    EXPECT_EQ(header->frame(), (CGRect{{0, 72}, {100, 28}}));
    EXPECT_EQ(scroll->contentView()->frame(), (CGRect{{0, 0}, {100, 72}}));
    // Scrolling to x 40 needs a table wider than the clip view, so the 300 point column is laid
    // out first.
    table->layoutSubtreeIfNeeded();
    scroll->contentView()->scrollToPoint({40, 0});
    // The header follows by its bounds, just as the clip view does, while its frame stays.
    EXPECT_EQ(header->bounds().origin, (CGPoint{40, 0}));
    // Taking the header away gives its 28 points back to the clip view.
    table->setHeaderView(nullptr);
    EXPECT_FALSE(header->superview());
    EXPECT_EQ(scroll->contentView()->frame(), (CGRect{{0, 0}, {100, 100}}));
}

TEST(NSScrollView, DrawsTheClipBackgroundOnlyWhenAsked) {
    for (bool draws : {true, false}) {
        ScrollScene s(true);
        s.scroll->setBackgroundColor(NSColor::redColor());
        s.scroll->setDrawsBackground(draws);
        viewtest::pump();
        auto pixel = zrtest::pixelAtPoint(s.window->snapshot(), 50, 50);
        // Alpha is checked too, so a see-through pixel does not count as drawn.
        bool red = pixel.r > 200 && pixel.g < 60 && pixel.b < 60 && pixel.a > 200;
        EXPECT_EQ(red, draws);
    }
}

}  // namespace

namespace {

TEST(NSScrollView, LineWheelsReportLinesAndTheScrollViewSetsTheirLength) {
    auto w = NSWindow::create({{0, 0}, {10, 10}});
    auto line = NSEvent::scrollEvent({0, 0}, 0, -1, false, 0, 0, w);
    // The event carries the plain number of lines. Only the scroll view turns it into points: 2
    // lines of 20 give 40, where the earlier cases had 10 a line.
    EXPECT_EQ(line->scrollingDeltaY(), -1);
    EXPECT_FALSE(line->hasPreciseScrollingDeltas());
    ScrollScene s(true);
    s.scroll->setLineScroll(20);
    s.wheel(0, -2, false);
    EXPECT_EQ(s.origin(), (CGPoint{0, 40}));
}

// A clip view that turns wheels sideways over a horizontal flow, as a
// collection wrapper does; everything else goes on to the scroll view.
class SidewaysClip : public NSClipView {
public:
    using NSClipView::NSClipView;
    void scrollWheel(const std::shared_ptr<NSEvent>& e) override {
        // Looked up for each event, so a later change of document or layout is noticed. Any other
        // document or layout leaves flow null and takes the normal path.
        auto collection = std::dynamic_pointer_cast<NSCollectionView>(documentView());
        auto flow = collection ? std::dynamic_pointer_cast<NSCollectionViewFlowLayout>(collection->collectionViewLayout())
                               : nullptr;
        if (!flow || flow->scrollDirection() != NSCollectionViewScrollDirection::horizontal) {
            NSClipView::scrollWheel(e);
            return;
        }
        CGFloat dx = e->scrollingDeltaX(), dy = e->scrollingDeltaY();
        // The larger delta by size wins, and dy wins a tie. Line deltas count 20 points each: a dy
        // of -1 gives -20, which moves x from 0 to 20.
        CGFloat delta = (std::abs(dx) > std::abs(dy) ? dx : dy) * (e->hasPreciseScrollingDeltas() ? 1 : 20);
        CGRect b = bounds();
        // y is kept. The origin is set directly, so the clamping of scrollToPoint plays no part
        // here.
        setBoundsOrigin({b.origin.x - delta, b.origin.y});
    }
};

TEST(NSScrollView, AClipViewSubclassSeesWheelsFromTheDocumentFirst) {
    // The vertical case goes to the base class, so its line is worth the scroll view's 10 points
    // and not the 20 of the subclass.
    struct Case {
        NSCollectionViewScrollDirection direction;
        CGFloat dx, dy;
        bool precise;
        CGPoint expected;
    } cases[] = {
        {NSCollectionViewScrollDirection::horizontal, 0, -1, false, {20, 0}},
        {NSCollectionViewScrollDirection::horizontal, -3, 1, true, {3, 0}},
        {NSCollectionViewScrollDirection::horizontal, 2, -2, true, {2, 0}},  // equal: the y delta
        {NSCollectionViewScrollDirection::vertical, 0, -1, false, {0, 10}},
    };
    for (const auto& c : cases) {
        auto window = NSWindow::create({{0, 0}, {100, 100}});
        auto scroll = NSScrollView::create({{0, 0}, {100, 100}});
        auto collection = NSCollectionView::create();
        auto flow = NSCollectionViewFlowLayout::create();
        flow->setScrollDirection(c.direction);
        collection->setCollectionViewLayout(flow);
        // The clip view is replaced before the document is set, so that the document ends up
        // inside the new one.
        scroll->setContentView(std::make_shared<SidewaysClip>());
        scroll->setDocumentView(collection);
        // Gives the collection a size larger than the clip view, so there is room to scroll both
        // ways without any items.
        collection->setFrameSize({400, 400});
        window->contentView()->addSubview(scroll);
        window->deliverEvent(NSEvent::scrollEvent({50, 50}, c.dx, c.dy, c.precise, 0, 0, window));
        EXPECT_EQ(scroll->contentView()->bounds().origin, c.expected) << c.dx << "," << c.dy;
    }
}

}  // namespace
