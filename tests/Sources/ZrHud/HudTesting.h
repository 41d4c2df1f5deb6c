#pragma once
// The heads-up tests' fixture: a visible headless window to float panels
// over, the manual clock, a counting completion, and clean-up that runs
// every pending hide while the fixture still lives.

#include <gtest/gtest.h>

#include <memory>

#include "AppKit/NSApplication.h"
#include "AppKit/NSWindow.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "ZrHud/ZrHud.h"

namespace hudtest {

inline void pump() {
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZrHud::config = {};
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        ZrHud::hideAll(window);
        advance(3600);
        window->orderOut();
        ZrHud::config = {};
        NSApp()->setAppearance(nullptr);
        NSApp()->setSystemAppearance(nullptr);
    }
    void advance(double seconds) {
        clock.advance(seconds);
        pump();
    }
    ZrHud::Completion counting() {
        return [this] { ++completions; };
    }
    // The one background window over `window` and the panel on it.
    std::shared_ptr<NSWindow> background() const {
        auto children = window->childWindows();
        return children.size() == 1 ? children[0] : nullptr;
    }

    ScopedManualClock clock;
    std::shared_ptr<NSWindow> window = NSWindow::create({{100, 100}, {400, 300}}, NSWindowStyleMaskTitled);
    int completions = 0;
};

}  // namespace hudtest
