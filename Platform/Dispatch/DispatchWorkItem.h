#pragma once
// A cancellable block: once cancelled before it starts, it never runs.

#include <atomic>
#include <functional>
#include <memory>

class DispatchQueue;
enum class DispatchTimeoutResult { success, timedOut };

class DispatchWorkItem : public std::enable_shared_from_this<DispatchWorkItem> {
public:
    explicit DispatchWorkItem(std::function<void()> block);
    static std::shared_ptr<DispatchWorkItem> create(std::function<void()> block) {
        return std::make_shared<DispatchWorkItem>(std::move(block));
    }

    // Runs the block unless the item is cancelled; either way the item then
    // counts as done and its notifications go out.
    void perform();
    // Keeps the block from starting; a block already running goes on.
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Waits until the block has run (or the item was cancelled before it
    // started). With `seconds` >= 0 gives up after that long on the process
    // clock.
    void wait();
    DispatchTimeoutResult wait(double seconds);
    // Runs `block` on `queue` once this item is done (at once, through the
    // queue, when it already is).
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);

private:
    struct State;
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<State> state_;
};
