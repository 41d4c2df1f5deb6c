#pragma once
// The main queue: a FIFO of blocks that the main thread runs when its run
// loop drains it (or while parked in dispatchMain).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Dispatch/DispatchQueue.h"

class MainQueue final : public DispatchQueue {
public:
    static std::shared_ptr<MainQueue> shared();

    int drain();
    bool hasWork() const;
    void setWakeHandler(std::function<void()> wake);
    void setRunner(std::function<void()> runner);
    [[noreturn]] void park();

    MainQueue();

protected:
    void enqueue(Block block) override;
    void runSync(const Block& block) override;

private:
    bool popFront(Block& block);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> blocks_;
    std::function<void()> wake_;
    std::function<void()> runner_;
};
