#pragma once
// Serves the main run loop until something happened, giving up after a
// while so that a missing delivery fails the test instead of hanging it.

#include <chrono>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"

namespace zrtest {

template <class Predicate>
bool runMainUntil(Predicate done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    }
    return true;
}

}  // namespace zrtest
