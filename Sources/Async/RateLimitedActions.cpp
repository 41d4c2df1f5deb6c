#include <cstdint>
#include <memory>
#include <utility>

#include "Async/Async.h"

// Both closures share one counter with the checks they schedule. Every call
// schedules its own check and nothing is cancelled: a check that finds a
// newer count is outdated and does nothing. The counter is not locked; the
// closures and their checks run on the main thread.

Async::Block Async::debounceAction(double interval, Block action) {
    auto counter = std::make_shared<std::int64_t>(0);
    auto shared = std::make_shared<Block>(std::move(action));
    return [interval, counter, shared] {
        std::int64_t token = ++*counter;
        DispatchQueue::main()->asyncAfter(interval, [counter, shared, token] {
            if (*counter != token) return;
            if (*shared) (*shared)();
            *counter = 0;
        });
    };
}

Async::Block Async::onceAction(double interval, Block action) {
    auto counter = std::make_shared<std::int64_t>(0);
    auto shared = std::make_shared<Block>(std::move(action));
    return [interval, counter, shared] {
        if (*counter == 0 && *shared) (*shared)();
        std::int64_t token = ++*counter;
        DispatchQueue::main()->asyncAfter(interval, [counter, token] {
            if (*counter == token) *counter = 0;
        });
    };
}
