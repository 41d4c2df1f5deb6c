#pragma once
// A dispatch timer source: runs its handler on a queue at a deadline and then
// every interval on the process clock, until cancelled. It is made suspended;
// resume() starts it. Firings that fall due while the handler is still queued
// or the source is suspended are merged into one, as on the platform.

#include <memory>
#include <mutex>

#include "Dispatch/DispatchQueue.h"

class DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer> {
public:
    static std::shared_ptr<DispatchSourceTimer> create(std::shared_ptr<DispatchQueue> queue);

    // First firing `deadline` seconds from now, then every `interval` seconds
    // (0 or less: once). The leeway is kept but not used. Replaces an earlier
    // schedule.
    void schedule(double deadline, double interval = 0, double leeway = 0);
    void setEventHandler(DispatchQueue::Block handler);
    // Queued on the source's queue once, when the source is cancelled.
    void setCancelHandler(DispatchQueue::Block handler);
    // Resumes and suspends nest, as on the platform; a resumed, uncancelled
    // source keeps itself alive.
    void resume();
    void suspend();
    // No handler starts after this; the event handler is released.
    void cancel();
    bool isCancelled() const;

    explicit DispatchSourceTimer(std::shared_ptr<DispatchQueue> queue);
    ~DispatchSourceTimer();

private:
    struct State;
    void arm(std::unique_lock<std::mutex>& lock);
    void deliver(unsigned long generation);

    std::shared_ptr<DispatchQueue> queue_;
    std::unique_ptr<State> state_;
};
