/*
 * Follows timers made by Async::timer from creation to their end, which comes by invalidate(),
 * after a one-shot firing, or at the first firing after the target has gone. A timer fires only
 * once it is added to a run loop and the test has moved the manual clock and served a slice. The
 * text "timer deinit" on standard output marks the end, so capturing starts before the step that
 * may cause it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Async/Async.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Support/RunLoopWait.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using zrtest::sliceNow;

TEST(WeakTargetTimerTests, FiresTheHandlerWithTheTimerWithoutRetainingTheTarget) {
    ScopedManualClock clock;
    auto target = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> weakTarget = target;
    int calls = 0;
    std::weak_ptr<NSTimer> handed;
    auto timer = Async::timer(2.0, target, Any(), true, [&](const std::shared_ptr<NSTimer>& t) {
        ++calls;
        handed = t;
    });
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(timer->timeInterval(), 2.0);
    // Not scheduled anywhere yet.
    clock.advance(2.0);
    sliceNow();
    EXPECT_EQ(calls, 0);
    // One interval has already passed unserved when the timer is added. A run loop does not make
    // up for missed firings one by one, so the slice at 4.0 s brings a single call.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(2.0);
    sliceNow();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(handed.lock(), timer);
    clock.advance(2.0);
    sliceNow();
    EXPECT_EQ(calls, 2);
    // The timer and its run loop hold nothing of the caller's object.
    target.reset();
    // Expiry right after the reset proves that the test held the only strong reference, although
    // the timer is still scheduled.
    EXPECT_TRUE(weakTarget.expired());
    CaptureStdout();
    timer->invalidate();
    // The local pointer still holds the timer here, so the text comes from invalidate() and not
    // from the timer object's destruction.
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
}

TEST(WeakTargetTimerTests, NextFiringAfterTheTargetWentEndsTheTimerWithoutTheHandler) {
    ScopedManualClock clock;
    auto target = std::make_shared<NSObject>();
    int calls = 0;
    std::weak_ptr<NSTimer> weakTimer;
    {
        // Nobody but the run loop keeps the timer.
        auto timer = Async::timer(2.0, target, Any(), true, [&](const std::shared_ptr<NSTimer>&) { ++calls; });
        weakTimer = timer;
        NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    }
    clock.advance(2.0);
    sliceNow();
    ASSERT_EQ(calls, 1);
    // The target goes at 2.0 s and the next firing is due at 4.0. The slice at 3.0 must therefore
    // print nothing, and the one at 4.0 ends the timer with the count still at 1.
    target.reset();
    CaptureStdout();
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(GetCapturedStdout(), "");  // alive until its next firing
    ASSERT_FALSE(weakTimer.expired());
    CaptureStdout();
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weakTimer.expired());
}

TEST(WeakTargetTimerTests, OneShotTimerEndsAfterItsFiring) {
    ScopedManualClock clock;
    auto target = std::make_shared<NSObject>();
    int calls = 0;
    std::weak_ptr<NSTimer> weakTimer;
    {
        auto timer = Async::timer(1.0, target, Any(), false, [&](const std::shared_ptr<NSTimer>&) { ++calls; });
        // A one-shot timer reports an interval of 0; its 1.0 s delay counts only towards the fire
        // date.
        EXPECT_EQ(timer->timeInterval(), 0.0);
        weakTimer = timer;
        NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    }
    CaptureStdout();
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weakTimer.expired());
}

TEST(WeakTargetTimerTests, CarriesTheUserInfoWhenGiven) {
    auto target = std::make_shared<NSObject>();
    auto with = Async::timer(1.0, target, AnyDictionary{{"k", Any(1)}}, true, nullptr);
    auto without = Async::timer(1.0, target, Any(), true, nullptr);
    EXPECT_EQ(with->userInfo(), Any(AnyDictionary{{"k", Any(1)}}));
    // An empty Any as user info reads back as null, so a caller can tell it from a given
    // dictionary.
    EXPECT_TRUE(without->userInfo().isNull());
    CaptureStdout();
    with->invalidate();
    without->invalidate();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\ntimer deinit\n");
}

TEST(WeakTargetTimerTests, TimerWithoutHandlerKeepsRunning) {
    ScopedManualClock clock;
    auto target = std::make_shared<NSObject>();
    auto timer = Async::timer(1.0, target, Any(), true, nullptr);
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(1.0);
    sliceNow();
    // The target is alive, so a firing that finds no handler is passed over and does not end the
    // timer.
    EXPECT_TRUE(timer->isValid());
    CaptureStdout();
    timer->invalidate();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
}

}  // namespace
