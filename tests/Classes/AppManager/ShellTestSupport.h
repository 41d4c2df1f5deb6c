#pragma once
// The shell tests' world: a platform root, home and preferences of their
// own; a helper served in this process on the helper's service name, whose
// answer the test times; managers that record when start-up reaches them;
// and a ticker that moves the manual clock while start-up waits.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppManager/AppManager.h"
#include "AppKit/NSApplication.h"
#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSUserDefaults.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "FakeAgent.h"

namespace shelltest {

#define SHELL_REQUIRE_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "the helper's service lives in the system domain, which needs root"

// What start-up reached, with the manual clock's time since the test began.
struct Journal {
    std::vector<std::string> events;
    std::vector<double> times;
    double origin = 0;
    // Times count from now (call once the test's clock is in place).
    void begin() { origin = Clock::current().monotonic(); }
    void note(std::string event) {
        events.push_back(std::move(event));
        times.push_back(Clock::current().monotonic() - origin);
    }
    double timeOf(const std::string& event) const {
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i] == event) return times[i];
        return -1;
    }
};

class RecordingStatusManager final : public StatusManager {
public:
    explicit RecordingStatusManager(Journal& journal) : journal_(journal) {}
    void setupStatusItem() override { journal_.note("status item"); }

private:
    Journal& journal_;
};

class RecordingHardwareManager final : public HardwareManager {
public:
    explicit RecordingHardwareManager(Journal& journal) : journal_(journal) {}
    void start() override { journal_.note("sampling"); }

private:
    Journal& journal_;
};

// Moves the manual clock from the main queue, one 0.02-second step per
// run-loop turn, while `advance` allows; a turn it does not advance spins
// without moving time, so that work on other threads can land first. Its
// `step` runs on every turn before the decision.
class Ticker {
public:
    Ticker(ManualClock& clock, std::function<void()> step, std::function<bool()> advance)
        : state_(std::make_shared<State>(State{clock, std::move(step), std::move(advance), true,
                                               std::chrono::steady_clock::now()})) {
        post(state_);
    }
    ~Ticker() { state_->running = false; }
    void stop() { state_->running = false; }

private:
    struct State {
        ManualClock& clock;
        std::function<void()> step;
        std::function<bool()> advance;
        bool running;
        std::chrono::steady_clock::time_point began;
    };
    static void post(std::shared_ptr<State> state) {
        DispatchQueue::main()->async([state] {
            if (!state->running) return;
            // A turn that never comes would hang the test: give up after a while.
            if (std::chrono::steady_clock::now() - state->began > std::chrono::seconds(30)) {
                ADD_FAILURE() << "the ticker ran out of patience";
                state->running = false;
                return;
            }
            if (state->step) state->step();
            if (state->advance()) state->clock.advance(kHelperWaitSliceSeconds);
            post(state);
        });
    }
    std::shared_ptr<State> state_;
};

// A platform root with the helper's service folder, a home and preferences
// of the test's own, and no handler registered for any scheme.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSUserDefaults::resetStandardUserDefaults();
        ZrURLScheme::removeAllHandlersForTesting();
        NSApplication::setTerminationHandler([this] { ++terminations; });
    }
    void TearDown() override {
        NSApplication::setTerminationHandler(nullptr);
        ZrURLScheme::removeAllHandlersForTesting();
        // Replies and deliveries that are still queued belong to this test.
        DispatchQueue::drainMainQueue();
        NSUserDefaults::resetStandardUserDefaults();
    }

    std::shared_ptr<AppManager> makeManager() {
        return std::make_shared<AppManager>(std::make_shared<RecordingStatusManager>(journal),
                                            std::make_shared<RecordingHardwareManager>(journal));
    }

    zrtest::TempDir dir_;
    zrtest::ScopedPlatformSetting root_{"ZR_PLATFORM_ROOT", dir_.path()};
    zrtest::ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "home/.config").c_str()};
    Journal journal;
    int terminations = 0;
};

}  // namespace shelltest
