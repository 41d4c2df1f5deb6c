/*
 * Wraps a body so that it runs on a dispatch queue with its handle as the thread's current task,
 * then marks that handle finished. Code inside the body finds its task through a thread-local
 * pointer, which is how the free functions for cancellation and sleeping work without a handle
 * argument. Waiters, sleepers and continuations all go through the handle's shared state, guarded
 * by the wait point's mutex. Finishing wakes waiters and then sends out the continuations, each on
 * the main queue or inline.
 */
#include "Dispatch/Task.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "Dispatch/BlockingRegion.h"
#include "Dispatch/ClockWait.h"

struct TaskHandle::State {
    std::shared_ptr<WaitPoint> point = WaitPoint::create();
    // Atomic so that isCancelled() can poll it without the lock.
    std::atomic<bool> cancelled{false};
    bool finished = false;
    // The flag of each pair tells whether the continuation goes through the main queue.
    std::vector<std::pair<std::function<void()>, bool>> continuations;
};

namespace {
// Not owning: the closure made by taskBody holds the handle while its body runs.
thread_local TaskHandle* tCurrent = nullptr;

// Makes `task` the calling thread's task for the scope.
class CurrentTaskScope {
public:
    explicit CurrentTaskScope(TaskHandle* task) : previous_(tCurrent) { tCurrent = task; }
    // Restores rather than clears, since scopes nest when a task's body causes another task to run
    // on the same thread.
    ~CurrentTaskScope() { tCurrent = previous_; }
    CurrentTaskScope(const CurrentTaskScope&) = delete;
    CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;

private:
    TaskHandle* previous_;
};

std::function<void()> taskBody(const std::shared_ptr<TaskHandle>& handle, std::function<void()> body) {
    // The closure owns the handle, so the task goes on when the caller drops its own. The scope
    // closes before finish(), so inline continuations do not see this task as current.
    return [handle, body = std::move(body)] {
        {
            CurrentTaskScope scope(handle.get());
            if (body) body();
        }
        handle->finish();
    };
}
}  // namespace

namespace Task {

bool isCancelled() { return tCurrent && tCurrent->isCancelled(); }

std::shared_ptr<TaskHandle> current() { return tCurrent ? tCurrent->shared_from_this() : nullptr; }

DispatchQoS qosForPriority(TaskPriority priority) {
    switch (priority) {
        case TaskPriority::background: return DispatchQoS::background;
        case TaskPriority::utility:
        case TaskPriority::low: return DispatchQoS::utility;
        case TaskPriority::medium: return DispatchQoS::default_;
        case TaskPriority::userInitiated:
        case TaskPriority::high: return DispatchQoS::userInitiated;
    }
    // Reached only by a value outside the enumerators.
    return DispatchQoS::default_;
}

std::shared_ptr<TaskHandle> detached(TaskPriority priority, std::function<void()> body) {
    auto handle = std::make_shared<TaskHandle>(priority);
    DispatchQueue::global(qosForPriority(priority))->async(taskBody(handle, std::move(body)));
    return handle;
}

std::shared_ptr<TaskHandle> onMain(std::function<void()> body, TaskPriority priority) {
    auto handle = std::make_shared<TaskHandle>(priority);
    DispatchQueue::main()->async(taskBody(handle, std::move(body)));
    return handle;
}

void runOnMain(const std::function<void()>& body) {
    if (!body) return;
    if (IsMainThread()) {
        body();
        return;
    }
    // Read before the hop, as the main thread has its own tCurrent. The references captured below
    // stay valid because sync blocks until the body is done.
    TaskHandle* task = tCurrent;
    DispatchQueue::main()->sync([&] {
        CurrentTaskScope scope(task);
        body();
    });
}

bool sleep(double seconds) {
    if (auto task = current()) return task->sleepFor(seconds);
    // Outside a task nothing can cancel the sleep, so the predicate stays false, only the clock
    // ends the wait, and the result is true.
    auto point = WaitPoint::create();
    std::unique_lock lock(point->mutex);
    waitOnClock(point, lock, seconds < 0 ? 0 : seconds, [] { return false; });
    return true;
}

void yield() { std::this_thread::yield(); }

}  // namespace Task

TaskHandle::TaskHandle(TaskPriority priority) : priority_(priority), state_(std::make_shared<State>()) {}

TaskHandle::~TaskHandle() = default;

void TaskHandle::cancel() {
    // The flag is set under the mutex so that a sleeper cannot check it, miss the change and then
    // miss the notification too.
    std::lock_guard lock(state_->point->mutex);
    state_->cancelled.store(true);
    state_->point->condition.notify_all();
}

bool TaskHandle::isCancelled() const { return state_->cancelled.load(); }

bool TaskHandle::isFinished() const {
    std::lock_guard lock(state_->point->mutex);
    return state_->finished;
}

void TaskHandle::wait() {
    BlockingRegion blocking;
    std::unique_lock lock(state_->point->mutex);
    state_->point->condition.wait(lock, [this] { return state_->finished; });
}

void TaskHandle::whenFinished(std::function<void()> continuation, bool onMainQueue) {
    if (!continuation) return;
    {
        std::lock_guard lock(state_->point->mutex);
        // Checked under the lock that finish() takes, so a continuation is either stored before
        // the swap there or run here, not lost or run twice.
        if (!state_->finished) {
            state_->continuations.emplace_back(std::move(continuation), onMainQueue);
            return;
        }
    }
    if (onMainQueue) {
        DispatchQueue::main()->async(std::move(continuation));
    } else {
        continuation();
    }
}

void TaskHandle::finish() {
    decltype(state_->continuations) continuations;
    {
        std::lock_guard lock(state_->point->mutex);
        // Makes a repeated call harmless: waiters and continuations are served once.
        if (state_->finished) return;
        state_->finished = true;
        continuations.swap(state_->continuations);
        state_->point->condition.notify_all();
    }
    // Runs without the lock, so a continuation may call back into this handle. Inline ones run in
    // the order they were added and hold up those behind them.
    for (auto& [continuation, onMainQueue] : continuations) {
        if (onMainQueue) {
            DispatchQueue::main()->async(std::move(continuation));
        } else {
            continuation();
        }
    }
}

bool TaskHandle::sleepFor(double seconds) {
    std::unique_lock lock(state_->point->mutex);
    // A negative limit would mean waiting without one, as DispatchWorkItem::wait() uses it.
    if (seconds < 0) seconds = 0;
    bool cancelled = waitOnClock(state_->point, lock, seconds, [this] { return state_->cancelled.load(); });
    // The wait reports whether the predicate came true, which here means cancelled, so the result
    // is inverted.
    return !cancelled;
}
