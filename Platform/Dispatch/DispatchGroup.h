#pragma once
// Groups of work: enter/leave, wait with a timeout, notify on completion.

#include <functional>
#include <memory>

#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchSemaphore.h"

class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    static std::shared_ptr<DispatchGroup> create();
    DispatchGroup();
    ~DispatchGroup();

    void enter();
    // A leave without a matching enter ends the process, as on the platform.
    void leave();
    // Enters, runs `block` on `queue`, leaves.
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);
    // Waits until the group is empty; `seconds` < 0 waits for ever. The
    // timeout runs on the process clock.
    DispatchTimeoutResult wait(double seconds = -1);
    // Runs `block` on `queue` once the group is empty (queued at once if it
    // is). Each notification goes out once.
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block);

private:
    struct State;
    std::shared_ptr<State> state_;
};
