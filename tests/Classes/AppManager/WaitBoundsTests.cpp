// The tests' waits on the main run loop end in real time whatever clock is
// installed: a wait whose event never comes fails the test instead of
// hanging it.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Support/RunLoopWait.h"

namespace {

using std::chrono::steady_clock;

// What start-up does while it waits for the helper: turn the run loop in
// short slices until the manual clock passes the deadline.
void waitTenSecondsOnTheClock() {
    const NSDate deadline = NSDate::dateWithTimeIntervalSinceNow(10);
    auto loop = NSRunLoop::currentRunLoop();
    while (NSDate::now() < deadline) loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02));
}

TEST(WaitBounds, ATickerThatRunsOutOfPatienceFailsAndLetsTheWaitEnd) {
    ScopedManualClock clock;
    bool ended = false;
    bool impatient = false;
    EXPECT_NONFATAL_FAILURE(
        {
            // The event that would let time move never comes.
            zrtest::ManualClockTicker ticker(clock.clock(), nullptr, [] { return false; }, 0.02, 0.3);
            waitTenSecondsOnTheClock();
            ended = true;
            impatient = ticker.ranOutOfPatience();
        },
        "an awaited event never came");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(impatient);
    DispatchQueue::drainMainQueue();
}

TEST(WaitBounds, APatientTickerMovesTimeOnlyWhenAllowed) {
    ScopedManualClock clock;
    const double began = Clock::current().monotonic();
    int turns = 0;
    zrtest::ManualClockTicker ticker(clock.clock(), [&] { ++turns; }, [&] { return turns > 10; }, 0.02);
    waitTenSecondsOnTheClock();
    ticker.stop();
    EXPECT_FALSE(ticker.ranOutOfPatience());
    EXPECT_GT(turns, 10);
    EXPECT_NEAR(Clock::current().monotonic() - began, 10.0, 0.03);
    DispatchQueue::drainMainQueue();
}

TEST(WaitBounds, RunMainUntilGivesUpInRealTimeUnderEitherClock) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "system clock");
        std::optional<ScopedManualClock> clock;
        if (manual) clock.emplace();
        const auto began = steady_clock::now();
        EXPECT_FALSE(zrtest::runMainUntil([] { return false; }, 0.3));
        EXPECT_LT(steady_clock::now() - began, std::chrono::seconds(5));

        // What does arrive is still seen.
        bool arrived = false;
        DispatchQueue::global()->async([&arrived] { DispatchQueue::main()->async([&arrived] { arrived = true; }); });
        EXPECT_TRUE(zrtest::runMainUntil([&] { return arrived; }));
    }
}

}  // namespace
