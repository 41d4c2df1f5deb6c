// A view's animator proxy: the hidden fade on the manual clock, a fade
// turned round half-way, the view's own alpha kept, and changes outside an
// animation group taking effect at once.
#include <gtest/gtest.h>

#include "AppKit/NSAnimationContext.h"
#include "AppKit/NSAnimator.h"
#include "AppKit/NSViewAnimator.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"

namespace {

void tick(ScopedManualClock& clock, double seconds) {
    clock.advance(seconds);
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

void fade(const std::shared_ptr<NSView>& view, bool hidden, double seconds = 1) {
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext& context) {
        context.setDuration(seconds);
        context.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
        animator(view).setHidden(hidden);
    });
}

TEST(ViewAnimator, HidingFadesOutThenHidesAndShowingUnhidesThenFadesIn) {
    ScopedManualClock clock;
    auto view = NSView::create({{0, 0}, {20, 20}});
    view->setAlphaValue(0.8);
    fade(view, true);
    EXPECT_FALSE(view->isHidden());
    tick(clock, 0.5);
    EXPECT_NEAR(view->alphaValue(), 0.4, 1e-9);
    tick(clock, 0.5);
    EXPECT_TRUE(view->isHidden());
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.8);  // its own alpha, for the next fade

    fade(view, false);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->alphaValue(), 0);
    tick(clock, 0.25);
    EXPECT_NEAR(view->alphaValue(), 0.2, 1e-9);
    // Hiding again half-way starts from what shows.
    fade(view, true);
    EXPECT_NEAR(view->alphaValue(), 0.2, 1e-9);
    tick(clock, 1);
    EXPECT_TRUE(view->isHidden());
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.8);
}

TEST(ViewAnimator, NothingMovesWhenTheStateIsAlreadyThereOrOutsideAGroup) {
    ScopedManualClock clock;
    auto view = NSView::create({{0, 0}, {20, 20}});
    fade(view, false);
    EXPECT_FALSE(NSAnimator::isAnimating(view.get(), "alphaValue"));
    EXPECT_EQ(view->alphaValue(), 1);
    animator(view).setHidden(true);  // no group: at once
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->alphaValue(), 1);
    fade(view, true);
    EXPECT_FALSE(NSAnimator::isAnimating(view.get(), "alphaValue"));
    animator(nullptr).setHidden(false);
}

TEST(ViewAnimator, AViewThatGoesMidFadeIsLetGo) {
    ScopedManualClock clock;
    auto view = NSView::create({{0, 0}, {20, 20}});
    std::weak_ptr<NSView> gone = view;
    fade(view, true);
    view.reset();
    EXPECT_TRUE(gone.expired());
    tick(clock, 1);
}

}  // namespace
