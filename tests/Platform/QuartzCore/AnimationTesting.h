#pragma once
// Animation tests run on the manual clock and turn the main run loop by hand.

#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CAAnimationEngine.h"

namespace zrtest {

// Handles whatever is due on the main run loop now (timers, main queue).
inline void pumpMainRunLoop(int slices = 3) {
    for (int i = 0; i < slices; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

// Moves the manual clock and lets the animation engine tick.
inline void advanceAndTick(ScopedManualClock& clock, double seconds) {
    clock.advance(seconds);
    pumpMainRunLoop();
}

}  // namespace zrtest
