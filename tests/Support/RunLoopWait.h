#pragma once
// Waiting on the main run loop in tests, bounded in real time whatever clock
// is installed, so that an event that never comes fails the test instead of
// hanging it; and a ticker that moves a manual clock while code under test
// waits on it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"

namespace zrtest {

// Handles what is ready on the main run loop now, without waiting.
inline void sliceNow() { NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now()); }

// Serves the main run loop in `mode` until `done()` holds (true) or
// `seconds` of real time have passed (false). Under the system clock a slice
// waits at most 50 ms for something to arrive. Under a manual clock a slice
// that waits would wait for time that nobody moves, so slices only handle
// what is ready and the wait polls every millisecond.
template <class Done>
bool runMainUntil(Done done, double seconds = 10, const NSRunLoopMode& mode = NSDefaultRunLoopMode) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto loop = NSRunLoop::mainRunLoop();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (Clock::current().isManual()) {
            loop->runModeBeforeDate(mode, NSDate::now());
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            loop->runModeBeforeDate(mode, NSDate::dateWithTimeIntervalSinceNow(0.05));
        }
    }
    return true;
}

// Moves a manual clock from the main queue, `stepSeconds` per run-loop turn,
// while `advance()` allows; a turn it does not advance spins without moving
// time, so that work on other threads can land first. `step()` runs on every
// turn before the decision. Meant for code under test that turns the main
// run loop until the manual clock reaches a deadline: should the event that
// lets time move never come, that code would wait for good. So after
// `patienceSeconds` of real time the ticker records a failure and from then
// on moves time on every turn: the waiting code reaches its deadline and the
// test ends, failed.
class ManualClockTicker {
public:
    ManualClockTicker(ManualClock& clock, std::function<void()> step, std::function<bool()> advance,
                      double stepSeconds, double patienceSeconds = 30)
        : state_(std::make_shared<State>(clock, std::move(step), std::move(advance), stepSeconds,
                                         std::chrono::steady_clock::now() +
                                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(patienceSeconds)))) {
        post(state_);
    }
    ~ManualClockTicker() { stop(); }
    ManualClockTicker(const ManualClockTicker&) = delete;
    ManualClockTicker& operator=(const ManualClockTicker&) = delete;

    void stop() { state_->running = false; }
    // Whether the patience ran out.
    bool ranOutOfPatience() const { return state_->impatient; }

private:
    struct State {
        State(ManualClock& c, std::function<void()> s, std::function<bool()> a, double seconds,
              std::chrono::steady_clock::time_point until)
            : clock(c), step(std::move(s)), advance(std::move(a)), stepSeconds(seconds), patience(until) {}
        ManualClock& clock;
        std::function<void()> step;
        std::function<bool()> advance;
        double stepSeconds;
        std::chrono::steady_clock::time_point patience;
        bool running = true;
        bool impatient = false;
    };
    static void post(std::shared_ptr<State> state) {
        DispatchQueue::main()->async([state] {
            if (!state->running) return;
            if (!state->impatient && std::chrono::steady_clock::now() > state->patience) {
                ADD_FAILURE() << "the manual clock was held still longer than the ticker's patience: an awaited "
                                 "event never came; time now moves freely so that the waiting code ends";
                state->impatient = true;
            }
            if (state->step) state->step();
            if (state->impatient || state->advance()) state->clock.advance(state->stepSeconds);
            post(state);
        });
    }
    std::shared_ptr<State> state_;
};

}  // namespace zrtest
