#pragma once
// Serves the main run loop until something happened, giving up after a
// while so that a missing delivery fails the test instead of hanging it
// (zrtest::runMainUntil, under either clock).

#include "Support/RunLoopWait.h"
