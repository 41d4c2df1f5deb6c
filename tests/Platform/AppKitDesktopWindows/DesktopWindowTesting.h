#pragma once
// The joined tests' world: the window system on the private Xvfb and the
// desktop services on a private session bus, at once.

#include "DesktopBus.h"
#include "WindowSystemTesting.h"

namespace joinedtest {

class DesktopWindowTest : public x11test::WindowSystemTest, protected desktoptest::DesktopBusWorld {
protected:
    void SetUp() override {
        begin();
        WindowSystemTest::SetUp();
    }
    void TearDown() override {
        WindowSystemTest::TearDown();
        end();
    }

    // Serves what is ready on the main run loop without waiting for a date,
    // so that a manual clock does not hold the loop, until `done` holds;
    // false after 5 seconds. (No round trip here: events it pulled into
    // Xlib's queue would never wake the loop.)
    template <class Predicate>
    static bool pollFor(Predicate done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
        }
        return true;
    }
};

}  // namespace joinedtest
