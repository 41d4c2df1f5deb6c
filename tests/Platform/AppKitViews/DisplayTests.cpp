/*
 * Checks how views get from being marked as needing display to pixels in a window, covering
 * layers, animation, alpha, appearance and drawing into a bitmap. Most tests build a window, add
 * recording views under its content view, call pump() to let one turn run, and then compare
 * counters or sample points of a snapshot. Counts are compared with a baseline taken after an
 * earlier pump(), because the first display adds to the same counters. The last part builds views
 * and windows that assemble their own contents in a constructor, and checks that they end up
 * joined like others.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AppKit/NSColor.h"
#include "Dispatch/Clock.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using viewtest::pump;
using viewtest::RecordingView;
using zrtest::pixelAtPoint;

namespace {

// Fills the rect it is handed, in the coordinates of whatever graphics context is current, so it
// only makes sense inside a draw hook, while the view's context is set.
void fillBounds(NSView& view, const std::shared_ptr<NSColor>& color, CGRect rect) {
    color->setFill();
    NSGraphicsContext::currentContext()->CGContext()->fill(rect);
    (void)view;
}

TEST(NSViewDisplay, MarksAreCoalescedIntoOnePassPerTurn) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto view = RecordingView::make({{0, 0}, {50, 50}}, "v");
    window->contentView()->addSubview(view);
    pump();
    // The baseline is read after the first pump(), since adding the view already caused a pass and
    // a draw. The later checks are relative to it, so they hold however many passes the setup
    // took.
    std::size_t passes = window->displayCount();
    int draws = view->draws;
    EXPECT_EQ(view->layouts, 1) << "laid out before its first drawing";
    // Five rounds of marking must cost one pass, one draw and one layout: the marks are flags, not
    // a queue. The layout count goes from 1 to 2, not to 6.
    for (int i = 0; i < 5; ++i) {
        view->setNeedsDisplay(true);
        view->setNeedsLayout(true);
    }
    EXPECT_EQ(view->draws, draws) << "marking never draws";
    EXPECT_TRUE(window->hasPendingUpdate());
    pump();
    EXPECT_EQ(window->displayCount(), passes + 1);
    EXPECT_EQ(view->draws, draws + 1);
    EXPECT_EQ(view->layouts, 2);
    EXPECT_FALSE(view->needsDisplay());
    // This turn has no marks left to act on. It would add a pass if the display flag or the
    // pending update survived the previous one.
    pump();
    EXPECT_EQ(window->displayCount(), passes + 1) << "nothing marked, nothing drawn";
}

TEST(NSViewDisplay, OnlyViewsInTheDirtyRegionRedraw) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto left = RecordingView::make({{0, 0}, {40, 40}}, "left");
    auto right = RecordingView::make({{60, 60}, {40, 40}}, "right");
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
    pump();
    // Both views drew during setup, so each needs its own baseline. The two frames do not overlap
    // (one ends at 40, the other starts at 60), so marking the right one leaves the left outside
    // the dirty region.
    int l = left->draws, r = right->draws;
    right->setNeedsDisplay(true);
    pump();
    EXPECT_EQ(left->draws, l);
    EXPECT_EQ(right->draws, r + 1);
}

TEST(NSViewDisplay, DrawRectDrawsIntoTheCurrentContextInTheViewsOwnCoordinates) {
    // Each view paints a 10 x 10 square at its (0, 0): bottom-left when
    // unflipped, top-left when flipped.
    for (bool flipped : {false, true}) {
        // The view covers 20 to 60 on both axes of the window. Its square lands at y 20 to 30 when
        // unflipped, sampled at 25, and at y 50 to 60 when flipped, sampled at 55.
        auto window = NSWindow::create({{0, 0}, {100, 100}});
        auto view = RecordingView::make({{20, 20}, {40, 40}}, "v", flipped);
        view->draw = [&](CGRect) {
            EXPECT_EQ(NSGraphicsContext::currentContext()->isFlipped(), flipped);
            fillBounds(*view, NSColor::redColor(), {{0, 0}, {10, 10}});
        };
        window->contentView()->addSubview(view);
        pump();
        auto image = window->snapshot();
        ASSERT_TRUE(image);
        zrtest::savePNG(image, flipped ? "view-flipped" : "view-unflipped");
        double y = flipped ? 55 : 25;
        EXPECT_EQ(pixelAtPoint(image, 25, y).r, 255) << flipped;
        // Samples the place where the square would be with the opposite orientation, so a flip
        // applied twice or not at all fails here. The next check, at x 15, lies left of the view
        // and catches drawing in window coordinates.
        EXPECT_EQ(pixelAtPoint(image, 25, flipped ? 25 : 55).a, 0) << flipped;
        EXPECT_EQ(pixelAtPoint(image, 15, y).a, 0) << flipped;
    }
}

TEST(NSViewDisplay, ALayerBackedViewShowsItsLayerAndClipsSubviewsToItsCorners) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    // The snapshot has two pixels per point at this scale, which is why the samples below pass 2
    // as their last argument while still giving their positions in points.
    window->setBackingScaleFactor(2);
    auto card = NSView::create({{10, 10}, {80, 80}});
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(CGColor{0, 0, 1, 1});
    card->layer()->setCornerRadius(20);
    // The corner radius alone shapes the card's own background. It takes masksToBounds to cut the
    // subview as well, and the sample at (11, 11) depends on that because the green fill reaches
    // that corner.
    card->layer()->setMasksToBounds(true);
    auto fill = RecordingView::make({{0, 0}, {80, 80}}, "fill");
    // Green covers the lower half of the card, window y 10 to 50, so (50, 20) shows the subview
    // and (50, 70) still shows the blue layer behind it.
    fill->draw = [&](CGRect) { fillBounds(*fill, NSColor::greenColor(), {{0, 0}, {80, 40}}); };
    card->addSubview(fill);
    window->contentView()->addSubview(card);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "view-layer-card");
    EXPECT_EQ(pixelAtPoint(image, 50, 70, 2).b, 255);   // the layer's background
    EXPECT_EQ(pixelAtPoint(image, 50, 20, 2).g, 255);   // the subview above it
    // The corner's circle is centred at (30, 30) with radius 20. The sample is 19 points away on
    // each axis, about 26.9 in all, so it lies outside the curve.
    EXPECT_EQ(pixelAtPoint(image, 11, 11, 2).a, 0);     // cut off by the rounded corner
    EXPECT_EQ(pixelAtPoint(image, 11, 89, 2).a, 0);
    // The view's own layer never animates a change by itself.
    card->layer()->setBackgroundColor(CGColor{1, 0, 0, 1});
    EXPECT_TRUE(card->layer()->animationKeys().empty());
    // Giving up the layer must drop it entirely, so code that kept the result of layer() cannot
    // count on the view returning it afterwards.
    card->setWantsLayer(false);
    EXPECT_EQ(card->layer(), nullptr);
}

TEST(NSViewDisplay, LayerChangesAndAnimationFramesReachTheWindowWithoutADisplayCall) {
    // Animation time comes from this clock and moves only on advance(), which makes the frame
    // counts and positions below exact instead of dependent on how fast the test runs.
    ScopedManualClock clock;
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto host = RecordingView::make({{10, 10}, {80, 80}}, "host");
    host->setWantsLayer(true);
    auto dot = CALayer::layer();
    dot->setFrame({{0, 0}, {10, 10}});
    dot->setBackgroundColor(CGColor{1, 0, 0, 1});
    // The dot is a bare sublayer with no view behind it, so no view is ever marked for its
    // changes. The window has to learn of them from the layer tree itself.
    host->layer()->addSublayer(dot);
    window->contentView()->addSubview(host);
    pump();
    EXPECT_EQ(pixelAtPoint(window->snapshot(), 15, 15).r, 255);
    std::size_t passes = window->displayCount();

    // A sublayer's colour, nothing else: the next turn draws it.
    CATransaction::begin();
    // A standalone layer would normally start an implicit animation when its colour changes. With
    // actions disabled the new colour applies at once, so one pass is enough to show it.
    CATransaction::setDisableActions(true);
    dot->setBackgroundColor(CGColor{0, 0, 1, 1});
    CATransaction::commit();
    EXPECT_EQ(window->displayCount(), passes) << "a change never draws by itself";
    EXPECT_TRUE(window->hasPendingUpdate());
    pump();
    EXPECT_EQ(window->displayCount(), passes + 1);
    EXPECT_EQ(pixelAtPoint(window->snapshot(), 15, 15).b, 255);

    // A slide of 0.25 s: one pass per frame, each showing where the dot is.
    auto slide = CABasicAnimation::animationWithKeyPath("position.x");
    slide->setFromValue(5.0);
    slide->setToValue(65.0);
    slide->setDuration(0.25);
    slide->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    // The layer's own position is set to the end value before the slide is added. The animation
    // only overrides what is shown, so once it is gone the dot stays at 65 instead of jumping back
    // to 5.
    dot->setPosition({65, 5});
    CATransaction::commit();
    dot->addAnimation(slide, "slide");
    // Lets the pass caused by adding the animation happen before the baseline is read. Without it
    // the first frame's count could include that pass too.
    pump();
    passes = window->displayCount();
    // Fifteen steps of 1/60 s make up exactly the 0.25 s of the slide, and each must add one pass,
    // no more and no fewer.
    for (int frame = 1; frame <= 15; ++frame) {
        clock.advance(1.0 / 60);
        pump();
        EXPECT_EQ(window->displayCount(), passes + static_cast<std::size_t>(frame)) << "frame " << frame;
        if (frame == 6) {
            // 0.1 s in: the dot's middle at 5 + 60 x 0.4 = 29 in the host.
            auto image = window->snapshot();
            // The dot is 10 wide, so around 29 it spans 24 to 34 in the host. Samples at 20 and 38
            // fall on either side and must be clear, which shows that the dot moved without
            // leaving a trail.
            EXPECT_EQ(pixelAtPoint(image, 10 + 29, 15).b, 255);
            EXPECT_EQ(pixelAtPoint(image, 10 + 20, 15).a, 0);
            EXPECT_EQ(pixelAtPoint(image, 10 + 38, 15).a, 0);
        }
    }
    // Still again: no more passes, the dot at its end.
    clock.advance(1.0 / 60);
    pump();
    passes = window->displayCount();
    for (int i = 0; i < 300; ++i) {
        clock.advance(1.0 / 60);
        pump();
    }
    EXPECT_EQ(window->displayCount(), passes);
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
    EXPECT_EQ(pixelAtPoint(window->snapshot(), 10 + 65, 15).b, 255);
}

TEST(NSViewDisplay, HiddenViewsAndAlphaAreHonoured) {
    auto window = NSWindow::create({{0, 0}, {40, 20}});
    auto a = RecordingView::make({{0, 0}, {20, 20}}, "a");
    auto b = RecordingView::make({{20, 0}, {20, 20}}, "b");
    for (auto& v : {a, b}) {
        // The hook runs later, in pump(), when the loop variable is gone, so it cannot capture v
        // by reference. Capturing the shared pointer by value would make the view own itself
        // through its own hook.
        auto raw = v.get();
        v->draw = [raw](CGRect) { fillBounds(*raw, NSColor::blackColor(), {{0, 0}, {20, 20}}); };
        window->contentView()->addSubview(v);
    }
    a->setAlphaValue(0.5);
    b->setHidden(true);
    pump();
    auto image = window->snapshot();
    // Opaque black at alpha 0.5 gives about 127.5 out of 255, hence the tolerance of one. The
    // hidden view must not merely be invisible: its draw hook must not run either.
    EXPECT_NEAR(pixelAtPoint(image, 10, 10).a, 128, 1);
    EXPECT_EQ(pixelAtPoint(image, 30, 10).a, 0);
    EXPECT_EQ(b->draws, 0);
}

TEST(NSViewDisplay, CacheDisplayDrawsTheViewIntoABitmapAtTheWindowScale) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    window->setBackingScaleFactor(2);
    auto view = RecordingView::make({{30, 30}, {40, 20}}, "v", true);
    view->draw = [&](CGRect) { fillBounds(*view, NSColor::redColor(), {{0, 0}, {20, 10}}); };
    window->contentView()->addSubview(view);
    // No pump() comes first, so this path works for a view that has not been displayed yet. The 40
    // x 20 point bounds at scale 2 give the 80 x 40 pixels checked below.
    auto rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->pixelsWide(), 80u);
    EXPECT_EQ(rep->pixelsHigh(), 40u);
    view->cacheDisplayInRect(view->bounds(), rep);
    zrtest::savePNG(rep->CGImage(), "view-cache");
    // Flipped view: its (0, 0) is the top-left of the bitmap.
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 2, 2).r, 255);
    // The red area of 20 x 10 points becomes 40 x 20 pixels, so row 2 is inside it and row 30 is
    // below it. Nothing else paints there, and it must stay transparent.
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 2, 30).a, 0);
    // An empty rect yields no bitmap, so callers have to check the result before using it.
    EXPECT_EQ(view->bitmapImageRepForCachingDisplayInRect(CGRectZero), nullptr);
}

TEST(NSViewDisplay, EffectiveAppearanceIsInheritedAndChangesAreAnnounced) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto outer = RecordingView::make({{0, 0}, {50, 50}}, "outer");
    auto inner = RecordingView::make({{0, 0}, {10, 10}}, "inner");
    auto pinned = RecordingView::make({{0, 0}, {10, 10}}, "pinned");
    // All three views write to one log, which lets the test check the order between views, parent
    // before child, and not just that each was told.
    inner->log = pinned->log = outer->log;
    auto dark = NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua);
    auto light = NSAppearance::appearanceNamed(NSAppearanceNameAqua);
    pinned->setAppearance(light);
    outer->addSubview(inner);
    outer->addSubview(pinned);
    window->setAppearance(light);
    window->contentView()->addSubview(outer);
    // Joining the window may itself announce an appearance, so the log is emptied to leave only
    // what the next change causes.
    outer->log->clear();
    window->setAppearance(dark);
    // The pinned view is absent because its own appearance overrides the window's, so its
    // effective appearance did not change.
    EXPECT_EQ(*outer->log, (std::vector<std::string>{"outer:appearance", "inner:appearance"}));
    EXPECT_EQ(inner->effectiveAppearance(), dark);
    EXPECT_EQ(pinned->effectiveAppearance(), light);
    outer->log->clear();
    // Setting the appearance already in force must stay silent, as announcements follow a change
    // of the effective value and not the call.
    window->setAppearance(dark);
    EXPECT_TRUE(outer->log->empty());
    // Drawing resolves dynamic colours against the view's appearance.
    std::string seen;
    inner->draw = [&](CGRect) { seen = NSAppearance::currentDrawingAppearance()->name(); };
    pump();
    EXPECT_EQ(seen, NSAppearanceNameDarkAqua);
}

}  // namespace

namespace {

// Builds its layer and subviews in its constructor, before any shared
// reference to it exists.
struct Card : NSView {
    // The layer has to be requested before layer() is used, since a view has none until then.
    Card() : NSView({{0, 0}, {20, 20}}) {
        setWantsLayer(true);
        layer()->setBackgroundColor(CGColor{0, 0, 1, 1});
        child = RecordingView::make({{0, 0}, {10, 10}}, "child");
        // Captures the bare this pointer: the card owns the child, so a shared reference back
        // would keep both alive for good.
        child->draw = [this](CGRect) { fillBounds(*child, NSColor::redColor(), {{0, 0}, {10, 10}}); };
        addSubview(child);
    }
    std::shared_ptr<RecordingView> child;
};

TEST(NSViewDisplay, ViewsBuiltInAConstructorJoinTheTreeAndTheResponderChain) {
    auto window = NSWindow::create({{0, 0}, {20, 20}});
    auto card = std::make_shared<Card>();
    // addSubview() ran while no shared pointer to the card existed, so the links to the parent
    // must still resolve to it once make_shared has finished.
    EXPECT_EQ(card->child->superview(), card);
    EXPECT_EQ(card->child->nextResponder(), card);
    window->contentView()->addSubview(card);
    pump();
    auto image = window->snapshot();
    EXPECT_EQ(pixelAtPoint(image, 5, 5).r, 255);
    EXPECT_EQ(pixelAtPoint(image, 15, 15).b, 255);
    // The delegate is a weak reference. It must refer to the live card, although the layer was
    // created before the card had a shared owner.
    EXPECT_FALSE(card->layer()->delegate().expired());
}

// Sets its content view, with a layer-backed box in it, in its constructor,
// before any shared reference to the window exists.
struct BoxWindow : NSWindow {
    // The box takes only the right half, x 20 to 40, so the left half stays transparent and serves
    // as a control sample in the test.
    BoxWindow() : NSWindow({{0, 0}, {40, 20}}, NSWindowStyleMaskBorderless) {
        auto content = NSView::create({{0, 0}, {40, 20}});
        setContentView(content);
        box = NSView::create({{20, 0}, {20, 20}});
        box->setWantsLayer(true);
        box->layer()->setBackgroundColor(CGColor{1, 0, 0, 1});
        content->addSubview(box);
    }
    std::shared_ptr<NSView> box;
};

TEST(NSViewDisplay, AContentViewSetInAWindowsConstructorJoinsTheWindow) {
    struct Case {
        const char* name;
        // Each entry is a different first call on a finished window. The link between window and
        // views must be complete after any of them, not just after ordering it front.
        std::function<void(const std::shared_ptr<BoxWindow>&)> firstUse;
    };
    const Case cases[] = {
        {"ordered front", [](const auto& w) { w->orderFront(); }},
        {"added as a child", [](const auto& w) { NSWindow::create({{0, 0}, {40, 20}})->addChildWindow(w, NSWindowBelow); }},
        {"moved", [](const auto& w) { w->setFrameOrigin({5, 5}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh window, because the first use can happen only once per object.
        auto window = std::make_shared<BoxWindow>();
        c.firstUse(window);
        EXPECT_EQ(window->contentView()->window().get(), window.get());
        EXPECT_EQ(window->box->window().get(), window.get());
        EXPECT_EQ(window->contentView()->nextResponder().get(), window.get());
        pump();
        // A fatal check, since the samples that follow need an image. A failure here also ends the
        // remaining cases.
        ASSERT_TRUE(window->snapshot()) << "the window never drew";
        EXPECT_EQ(pixelAtPoint(window->snapshot(), 30, 10).r, 255);
        std::size_t passes = window->displayCount();

        // A change of the box's layer alone reaches the screen on the next
        // turn, as it does in a window made any other way.
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        window->box->layer()->setBackgroundColor(CGColor{0, 0, 1, 1});
        CATransaction::commit();
        EXPECT_TRUE(window->hasPendingUpdate());
        pump();
        EXPECT_EQ(window->displayCount(), passes + 1);
        EXPECT_EQ(pixelAtPoint(window->snapshot(), 30, 10).b, 255);
        EXPECT_EQ(pixelAtPoint(window->snapshot(), 10, 10).a, 0);
    }
}

}  // namespace
