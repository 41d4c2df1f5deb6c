#include "Dispatch/WorkerPool.h"

#include <algorithm>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "Dispatch/Clock.h"

namespace {
thread_local bool onWorker = false;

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

bool WorkerPool::isWorkerThread() { return onWorker; }

WorkerPool::WorkerPool() {
    // Work that blocks in ways the pool cannot see (reading a pipe, waiting
    // for a child) still holds its worker, so the limit is well above the
    // core count.
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    maxThreads_ = std::clamp<std::size_t>(cores * 4, 32, 256);
    threadLimit_ = std::max<std::size_t>(512, maxThreads_ * 2);
    // Idle workers count their time on the process clock, so they must
    // look again whenever it moves or is replaced.
    Clock::addListener([this] {
        std::lock_guard lock(point_.mutex);
        point_.condition.notify_all();
    });
}

bool WorkerPool::maySpawn() const { return threads_ - blocked_ < maxThreads_ && threads_ < threadLimit_; }

void WorkerPool::spawn() {
    try {
        std::thread([this] { workerLoop(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had now: the work waits for a worker that is.
        std::lock_guard lock(point_.mutex);
        --threads_;
    }
}

void WorkerPool::submit(DispatchQoS qos, std::function<void()> job) {
    bool spawnOne = false;
    bool wake = false;
    {
        std::lock_guard lock(point_.mutex);
        jobs_[rank(qos)].push_back(std::move(job));
        ++queued_;
        if (wakesPending_ == 0 && idle_ > 0) {
            ++wakesPending_;
            wake = true;
        } else if (queued_ > idle_ && maySpawn()) {
            ++threads_;
            spawnOne = true;
        }
    }
    if (spawnOne) {
        spawn();
    } else if (wake) {
        point_.condition.notify_one();
    }
}

void WorkerPool::workerBlocks() {
    bool spawnOne = false;
    {
        std::lock_guard lock(point_.mutex);
        ++blocked_;
        // Work that waited for this worker's place gets a new worker.
        if (queued_ > idle_ && maySpawn()) {
            ++threads_;
            spawnOne = true;
        }
    }
    if (spawnOne) spawn();
}

void WorkerPool::workerUnblocks() {
    // Running workers may now exceed the limit; the surplus ends as each
    // finishes its job (workerLoop).
    std::lock_guard lock(point_.mutex);
    --blocked_;
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(point_.mutex);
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

bool WorkerPool::waitForWork(std::unique_lock<std::mutex>& lock) {
    ++idle_;
    ClockDeadline retireAt(kIdleSeconds);
    bool retire = false;
    do {
        bool timeLeft = clockwait_detail::waitStep(retireAt, point_, lock);
        // Counted on every wake-up, also when another worker took the job
        // first: this worker is then plainly idle again. A spurious wake-up
        // only makes a later submit signal once more.
        if (wakesPending_ > 0) --wakesPending_;
        retire = !timeLeft && !hasWork();
    } while (!retire && !hasWork());
    --idle_;
    return !retire;
}

void WorkerPool::workerLoop() {
    pthread_setname_np(pthread_self(), "zr.worker");
    onWorker = true;
    std::unique_lock lock(point_.mutex);
    for (;;) {
        if (!hasWork() && !waitForWork(lock)) break;
        auto job = takeJob();
        bool passOn = false;
        if (hasWork() && idle_ > wakesPending_) {
            ++wakesPending_;
            passOn = true;
        }
        lock.unlock();
        if (passOn) point_.condition.notify_one();
        job();
        // The job's captures go before the lock is taken again.
        job = nullptr;
        lock.lock();
        // Blocked workers that came back leave too many running.
        if (threads_ - blocked_ > maxThreads_) break;
    }
    --threads_;
}
