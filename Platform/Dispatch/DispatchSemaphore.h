#pragma once
// A counting semaphore whose timed waits run on the process clock.

#include <memory>

#include "Dispatch/DispatchWorkItem.h"

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value);
    ~DispatchSemaphore();
    DispatchSemaphore(const DispatchSemaphore&) = delete;
    DispatchSemaphore& operator=(const DispatchSemaphore&) = delete;

    // Returns true when a waiter was woken.
    bool signal();
    // `seconds` < 0 waits for ever; the timeout runs on the process clock.
    DispatchTimeoutResult wait(double seconds = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};
