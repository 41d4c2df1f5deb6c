#pragma once
// Test helpers: serve the main run loop until something happened, and move a
// manual clock from a helper thread while the main thread waits.

#include <atomic>
#include <thread>

#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Support/RunLoopWait.h"

namespace zrtest {

// Runs slices of the main run loop in `mode` until `done()` holds; a test
// whose event never comes fails after ten seconds instead of hanging.
template <class Done>
void serveMainUntil(Done done, const NSRunLoopMode& mode = NSDefaultRunLoopMode) {
    EXPECT_TRUE(runMainUntil(done, 10, mode)) << "the main run loop waited in vain";
}

// Advances `clock` by `step` over and over from another thread until
// destroyed, so that a timed wait on the calling thread reaches its deadline
// without real sleeping.
class ClockPump {
public:
    ClockPump(ManualClock& clock, double step) : thread_([this, &clock, step] {
        while (!stop_.load()) {
            clock.advance(step);
            std::this_thread::yield();
        }
    }) {}
    ~ClockPump() {
        stop_.store(true);
        thread_.join();
    }
    ClockPump(const ClockPump&) = delete;
    ClockPump& operator=(const ClockPump&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace zrtest
