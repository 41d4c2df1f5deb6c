/*
 * Drives property animations with a manual clock and checks the values they produce on the way.
 * Fader starts an animation through NSAnimator inside an NSAnimationContext group, whose settings
 * give duration and timing; the engine then hands values back through Fader's callbacks. Each test
 * step needs both an advance of the clock and a pump of the run loop before the new value can be
 * seen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AppKit/NSAnimationContext.h"
#include "AppKit/NSAnimator.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CAAnimationEngine.h"

namespace {

void pump() {
    // The distant past as limit means a pass serves what is ready and never blocks; several passes
    // let work queued by one pass run in the next.
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

// A stand-in for a view's alpha, as the view classes will animate it.
struct Fader : NSObject {
    double alpha = 1;
    bool hidden = false;
    // The hidden fade: shown at once and faded in, or faded out then hidden.
    void animateHidden(bool hide) {
        // Both callbacks hold this pointer and so keep the object alive while the animation runs.
        // The object must already be owned by a shared_ptr.
        auto self = std::static_pointer_cast<Fader>(shared_from_this());
        if (!hide) hidden = false;
        NSAnimator::animate(self, "alphaValue", hide ? 1.0 : 0.0, hide ? 0.0 : 1.0,
                            [self](const CAValue& v) { self->alpha = CAValueNumber(v); },
                            [self, hide](bool finished) {
                                // A fade-out that was replaced ends with finished false and must
                                // not hide the object, which is being shown again.
                                if (finished && hide) self->hidden = true;
                                // Alpha returns to 1 after a fade-out, so a hidden object is
                                // opaque when it is next shown.
                                if (hide) self->alpha = 1;
                            });
    }
};

TEST(NSAnimator, GroupFadesOnTheClockAndCompletesAfterwards) {
    ScopedManualClock clock;
    auto view = std::make_shared<Fader>();
    view->hidden = true;
    std::vector<std::string> log;
    NSAnimationContext::runAnimationGroup(
        [&](NSAnimationContext& context) {
            context.setDuration(0.6);
            context.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
            view->animateHidden(false);
        },
        [&] { log.push_back("done"); });
    EXPECT_FALSE(view->hidden);
    // The starting value is applied at once, before the clock moves, so the object does not flash
    // at full alpha.
    EXPECT_EQ(view->alpha, 0);
    EXPECT_TRUE(CAAnimationEngine::shared().isTicking());
    clock.advance(0.3);
    pump();
    // The ease-in-ease-out curve is symmetric, so half of the time, 0.3 of 0.6, gives exactly half
    // of the way.
    EXPECT_NEAR(view->alpha, 0.5, 1e-9);
    EXPECT_TRUE(log.empty());
    clock.advance(0.3);
    pump();
    EXPECT_EQ(view->alpha, 1);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    // The engine stops ticking once no animation is left.
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST(NSAnimator, ANewAnimationOfTheSameKeyReplacesTheRunningOne) {
    ScopedManualClock clock;
    auto view = std::make_shared<Fader>();
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext& c) {
        c.setDuration(1);
        c.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
        view->animateHidden(true);
    });
    clock.advance(0.5);
    pump();
    EXPECT_NEAR(view->alpha, 0.5, 1e-9);
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext&) { view->animateHidden(false); });
    EXPECT_FALSE(view->hidden);  // the fade-out never finished
    EXPECT_TRUE(NSAnimator::isAnimating(view.get(), "alphaValue"));
    clock.advance(1);
    pump();
    EXPECT_EQ(view->alpha, 1);
    EXPECT_FALSE(view->hidden);
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

TEST(NSAnimator, OutsideAGroupTheChangeIsImmediate) {
    auto view = std::make_shared<Fader>();
    view->animateHidden(true);
    // With no group there is no duration: the completion has already run, as finished, when
    // animateHidden returns.
    EXPECT_TRUE(view->hidden);
    EXPECT_FALSE(CAAnimationEngine::shared().isTicking());
}

}  // namespace
