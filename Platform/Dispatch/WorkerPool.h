#pragma once
// The shared pool of worker threads behind every queue but the main one. It
// grows while work waits and no worker is idle, up to a bound, and runs
// waiting work of a higher quality-of-service class first.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "Dispatch/DispatchQueue.h"

class WorkerPool {
public:
    // The process's pool; never destroyed, so that workers may still finish
    // while the process exits.
    static WorkerPool& shared();

    void submit(DispatchQoS qos, std::function<void()> job);

    std::size_t threadCount() const;
    std::size_t maxThreads() const { return maxThreads_; }

private:
    WorkerPool();
    void workerLoop();
    bool hasWork() const;
    std::function<void()> takeJob();

    static constexpr std::size_t kClasses = 5;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::deque<std::function<void()>>, kClasses> jobs_;
    std::size_t queued_ = 0;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    // Idle workers signalled but not yet awake. Waking is a chain: a submit
    // wakes a sleeper only when no wake-up is on its way, and each woken
    // worker wakes the next while work remains, so a burst costs the
    // submitter few wake-ups.
    std::size_t wakesPending_ = 0;
    std::size_t maxThreads_;
};
