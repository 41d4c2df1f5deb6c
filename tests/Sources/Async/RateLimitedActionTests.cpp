#include <gtest/gtest.h>

#include <vector>

#include "Async/Async.h"
#include "Dispatch/Clock.h"

namespace {

// Moves the manual clock to `time` seconds after the test's start and runs
// the main-queue blocks that became due.
class Timeline {
public:
    void at(double time) {
        clock_.advance(time - now_);
        now_ = time;
        DispatchQueue::drainMainQueue();
    }
    double now() const { return now_; }

private:
    ScopedManualClock clock_;
    double now_ = 0;
};

TEST(RateLimitedActionTests, DebounceRunsOnceAnIntervalAfterTheLastCallOfABurst) {
    Timeline time;
    std::vector<double> runs;
    bool onMainQueue = false;
    auto action = Async::debounceAction(0.5, [&] {
        runs.push_back(time.now());
        onMainQueue = DispatchQueue::main()->isCurrent();
    });
    for (double t : {0.0, 0.1, 0.2}) {
        time.at(t);
        action();
        EXPECT_TRUE(runs.empty());
    }
    time.at(0.65);
    EXPECT_TRUE(runs.empty());  // the first call's check came and found newer calls
    time.at(0.75);
    EXPECT_EQ(runs, std::vector<double>{0.75});
    EXPECT_TRUE(onMainQueue);
    // A call a second later starts a new burst.
    time.at(1.2);
    action();
    time.at(1.65);
    EXPECT_EQ(runs.size(), 1u);
    time.at(1.75);
    EXPECT_EQ(runs, (std::vector<double>{0.75, 1.75}));
    time.at(5.0);
    EXPECT_EQ(runs.size(), 2u);
}

TEST(RateLimitedActionTests, ThrottleRunsTheFirstCallOfABurstAtOnce) {
    Timeline time;
    int runs = 0;
    auto action = Async::onceAction(0.5, [&] { ++runs; });
    time.at(0.0);
    action();
    EXPECT_EQ(runs, 1);  // before the call returned
    for (double t : {0.1, 0.2}) {
        time.at(t);
        action();
    }
    EXPECT_EQ(runs, 1);
    // 0.6 s after the third call the burst is over.
    time.at(0.8);
    action();
    EXPECT_EQ(runs, 2);
}

TEST(RateLimitedActionTests, ThrottleCallsInsideTheIntervalPushTheResetBack) {
    Timeline time;
    int runs = 0;
    auto action = Async::onceAction(0.5, [&] { ++runs; });
    for (double t : {0.0, 0.1, 0.2}) {
        time.at(t);
        action();
    }
    // 0.4 s after the third call: no run, and the third call's reset at 0.7
    // no longer applies.
    time.at(0.6);
    action();
    EXPECT_EQ(runs, 1);
    time.at(0.75);
    action();
    EXPECT_EQ(runs, 1);
    time.at(1.3);
    action();
    EXPECT_EQ(runs, 2);
}

TEST(RateLimitedActionTests, SteadyStreamOfCallsRunsTheThrottledActionOnce) {
    Timeline time;
    int runs = 0;
    auto action = Async::onceAction(0.5, [&] { ++runs; });
    for (int i = 0; i < 40; ++i) {
        time.at(i * 0.3);
        action();
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
