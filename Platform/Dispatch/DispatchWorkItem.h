#pragma once
// A cancellable block: once cancelled before it starts, it never runs.

#include <atomic>
#include <functional>
#include <memory>

class DispatchWorkItem : public std::enable_shared_from_this<DispatchWorkItem> {
public:
    explicit DispatchWorkItem(std::function<void()> block);
    static std::shared_ptr<DispatchWorkItem> create(std::function<void()> block) {
        return std::make_shared<DispatchWorkItem>(std::move(block));
    }

    // Runs the block unless the item is cancelled.
    void perform();
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    // Waits until the block has run (or the item was cancelled before it ran).
    void wait();
    // Runs `block` on `queue` once this item has run.
    void notify(const std::shared_ptr<class DispatchQueue>& queue, std::function<void()> block);

private:
    struct State;
    std::function<void()> block_;
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<State> state_;
};
