#pragma once
// The shell tests' world: a platform root, home and preferences of their
// own; a helper served in this process on the helper's service name, whose
// answer the test times; managers that record when start-up reaches them;
// and a ticker that moves the manual clock while start-up waits.

#include <gtest/gtest.h>

#include <unistd.h>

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
#include "Support/RunLoopWait.h"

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

// Moves the manual clock one helper-wait slice per run-loop turn while
// `advance` allows (zrtest::ManualClockTicker: a wait whose event never
// comes fails after 30 s of real time instead of hanging).
class Ticker : public zrtest::ManualClockTicker {
public:
    Ticker(ManualClock& clock, std::function<void()> step, std::function<bool()> advance)
        : ManualClockTicker(clock, std::move(step), std::move(advance), kHelperWaitSliceSeconds) {}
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
