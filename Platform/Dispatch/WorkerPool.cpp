#include "Dispatch/WorkerPool.h"

#include <algorithm>
#include <pthread.h>
#include <thread>

namespace {
// Higher classes run first; unspecified work runs as default work.
std::size_t rank(DispatchQoS qos) {
    switch (qos) {
        case DispatchQoS::userInteractive: return 0;
        case DispatchQoS::userInitiated: return 1;
        case DispatchQoS::default_:
        case DispatchQoS::unspecified: return 2;
        case DispatchQoS::utility: return 3;
        case DispatchQoS::background: return 4;
    }
    return 2;
}
}  // namespace

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

WorkerPool::WorkerPool() {
    // Blocked workers (a sync onto the main queue, a group wait) hold their
    // thread, so the bound is well above the core count.
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    maxThreads_ = std::clamp<std::size_t>(cores * 4, 32, 256);
}

void WorkerPool::submit(DispatchQoS qos, std::function<void()> job) {
    bool spawn = false;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        jobs_[rank(qos)].push_back(std::move(job));
        ++queued_;
        if (wakesPending_ == 0 && idle_ > 0) {
            ++wakesPending_;
            wake = true;
        } else if (queued_ > idle_ && threads_ < maxThreads_) {
            ++threads_;
            spawn = true;
        }
    }
    if (spawn) {
        std::thread([this] { workerLoop(); }).detach();
    } else if (wake) {
        wake_.notify_one();
    }
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

bool WorkerPool::hasWork() const { return queued_ > 0; }

std::function<void()> WorkerPool::takeJob() {
    for (auto& queue : jobs_) {
        if (!queue.empty()) {
            auto job = std::move(queue.front());
            queue.pop_front();
            --queued_;
            return job;
        }
    }
    return {};
}

void WorkerPool::workerLoop() {
    pthread_setname_np(pthread_self(), "zr.worker");
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!hasWork()) {
            ++idle_;
            do {
                wake_.wait(lock);
                // Counted on every wake-up, also when another worker took the
                // job first: this worker is then plainly idle again. A
                // spurious wake-up only makes a later submit signal once more.
                if (wakesPending_ > 0) --wakesPending_;
            } while (!hasWork());
            --idle_;
        }
        auto job = takeJob();
        bool passOn = false;
        if (hasWork() && idle_ > wakesPending_) {
            ++wakesPending_;
            passOn = true;
        }
        lock.unlock();
        if (passOn) wake_.notify_one();
        job();
        // The job's captures go before the lock is taken again.
        job = nullptr;
        lock.lock();
    }
}
