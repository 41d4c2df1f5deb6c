#pragma once
// The shared pool of worker threads behind every queue but the main one. It
// grows while work waits and no worker is idle, up to a limit on the workers
// that are running work; workers blocked in a wait (BlockingRegion) do not
// count against it, so a burst of blocking work cannot stall the process. A
// worker idle for kIdleSeconds on the process clock ends. Waiting work of a
// higher quality-of-service class runs first.

#include <array>
#include <cstddef>
#include <deque>
#include <functional>

#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchQueue.h"

class WorkerPool {
public:
    // The process's pool; never destroyed, so that workers may still finish
    // while the process exits.
    static WorkerPool& shared();
    static constexpr double kIdleSeconds = 5;

    void submit(DispatchQoS qos, std::function<void()> job);

    // Threads alive: running, blocked or idle.
    std::size_t threadCount() const;
    // The limit on workers running work (blocked ones not counted).
    std::size_t maxThreads() const { return maxThreads_; }
    // True on a thread of the pool.
    static bool isWorkerThread();

private:
    friend class BlockingRegion;
    WorkerPool();
    void workerLoop();
    // Waits for work as an idle worker; false when the worker should end
    // because none came within kIdleSeconds.
    bool waitForWork(std::unique_lock<std::mutex>& lock);
    bool hasWork() const;
    std::function<void()> takeJob();
    // Whether one more thread may start now. Mutex held.
    bool maySpawn() const;
    // Starts a worker counted in threads_ already.
    void spawn();
    void workerBlocks();
    void workerUnblocks();

    static constexpr std::size_t kClasses = 5;
    // The pool's mutex and condition; waits on it follow the process clock.
    mutable WaitPoint point_;
    std::array<std::deque<std::function<void()>>, kClasses> jobs_;
    std::size_t queued_ = 0;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
    // Idle workers signalled but not yet awake. Waking is a chain: a submit
    // wakes a sleeper only when no wake-up is on its way, and each woken
    // worker wakes the next while work remains, so a burst costs the
    // submitter few wake-ups.
    std::size_t wakesPending_ = 0;
    std::size_t maxThreads_;
    // Blocked workers included: past this, work waits for a worker to free
    // up rather than exhaust the process's threads and memory.
    std::size_t threadLimit_;
};
