#pragma once
// Cancellable asynchronous work with a priority on the global executor,
// detached or bound to the main thread, and a way to await another task.
// Cancellation is cooperative: a cancelled task's body still runs (also when
// cancelled before it started) and is expected to look at
// Task::isCancelled() and stop early.

#include <functional>
#include <memory>
#include <optional>

#include "Dispatch/DispatchQueue.h"

enum class TaskPriority { background, utility, low, medium, userInitiated, high };

class TaskHandle;

namespace Task {
// True when the task running on the calling thread has been cancelled.
bool isCancelled();
// The task running on the calling thread (also inside its runOnMain hop), or
// null.
std::shared_ptr<TaskHandle> current();
// The global queue class a priority runs at: background -> background,
// utility and low -> utility, medium -> default, userInitiated and high ->
// user-initiated.
DispatchQoS qosForPriority(TaskPriority priority);

// Starts `body` on the global executor at `priority`. The returned handle
// cancels and awaits it; dropping the handle does not cancel it.
std::shared_ptr<TaskHandle> detached(TaskPriority priority, std::function<void()> body);
// Starts `body` on the main queue (main-actor-bound work).
std::shared_ptr<TaskHandle> onMain(std::function<void()> body,
                                   TaskPriority priority = TaskPriority::userInitiated);
// Runs `body` on the main queue and blocks the calling task until it is done
// (the "await MainActor.run" hop); the body sees the calling task as
// current. Running it on the main thread runs at once.
void runOnMain(const std::function<void()>& body);
// Sleeps for `seconds` on the process clock; returns false (at once) when the
// calling task is or becomes cancelled.
bool sleep(double seconds);
// Lets other work run before going on.
void yield();
}  // namespace Task

class TaskHandle : public std::enable_shared_from_this<TaskHandle> {
public:
    explicit TaskHandle(TaskPriority priority);
    ~TaskHandle();
    TaskPriority priority() const { return priority_; }
    // Marks the task cancelled and wakes it from Task::sleep.
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    // Blocks until the task has finished. Not for the main thread while the
    // task itself needs the main queue: that deadlocks (use whenFinished).
    void wait();
    // Calls `continuation` once the task has finished: through the main queue
    // when `onMainQueue` is set, otherwise on the finishing thread (or at once
    // on the calling thread when it has already finished).
    void whenFinished(std::function<void()> continuation, bool onMainQueue = false);

    // Internal: marks the task finished and runs its continuations.
    void finish();
    // Internal: sleeps on the process clock until `seconds` pass or the task
    // is cancelled; false when cancelled.
    bool sleepFor(double seconds);

private:
    struct State;
    TaskPriority priority_;
    std::shared_ptr<State> state_;
};

// A task with a result of type T, for awaiting another task's value.
template <class T>
class TypedTask {
public:
    std::shared_ptr<TaskHandle> handle;
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();

    void cancel() const { handle->cancel(); }
    // Blocks until the value is there (empty when the task produced none).
    std::optional<T> value() const {
        handle->wait();
        return *result;
    }
    // Hands the value to `continuation` once the task has finished (see
    // TaskHandle::whenFinished).
    void whenValue(std::function<void(std::optional<T>)> continuation, bool onMainQueue = false) const {
        handle->whenFinished([slot = result, continuation = std::move(continuation)] { continuation(*slot); },
                             onMainQueue);
    }
};

namespace Task {
template <class T>
TypedTask<T> detachedValue(TaskPriority priority, std::function<T()> body) {
    TypedTask<T> task;
    auto slot = task.result;
    task.handle = detached(priority, [slot, body = std::move(body)] { *slot = body(); });
    return task;
}
// A main-bound task with a result.
template <class T>
TypedTask<T> onMainValue(std::function<T()> body, TaskPriority priority = TaskPriority::userInitiated) {
    TypedTask<T> task;
    auto slot = task.result;
    task.handle = onMain([slot, body = std::move(body)] { *slot = body(); }, priority);
    return task;
}
}  // namespace Task
