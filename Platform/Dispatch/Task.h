#pragma once
// Cancellable asynchronous work with a priority on the global executor,
// detached or bound to the main thread, and a way to await another task.

#include <functional>
#include <memory>
#include <optional>

enum class TaskPriority { background, utility, low, medium, userInitiated, high };

class TaskHandle;

// The task running on the calling thread, if any.
namespace Task {
// True when the task running on the calling thread has been cancelled.
bool isCancelled();

// Starts `body` on the global executor at `priority`. The returned handle
// cancels and awaits it; dropping the handle does not cancel it.
std::shared_ptr<TaskHandle> detached(TaskPriority priority, std::function<void()> body);
// Starts `body` on the main queue (main-actor-bound work).
std::shared_ptr<TaskHandle> onMain(std::function<void()> body);
// Runs `body` on the main queue and blocks the calling task until it is done
// (the "await MainActor.run" hop). Running it on the main thread runs at once.
void runOnMain(const std::function<void()>& body);
}  // namespace Task

class TaskHandle : public std::enable_shared_from_this<TaskHandle> {
public:
    TaskHandle(TaskPriority priority);
    TaskPriority priority() const { return priority_; }
    void cancel();
    bool isCancelled() const;
    bool isFinished() const;
    // Blocks until the task has finished (not for use on the main thread
    // while the task itself needs the main queue).
    void wait();
    // Calls `continuation` once the task has finished, on `main` when set
    // (through the main queue) or on the finishing thread otherwise.
    void whenFinished(std::function<void()> continuation, bool onMainQueue = false);

    // Internal: marks the task finished and runs its continuations.
    void finish();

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
    // Blocks until the value is there (empty when the task produced none).
    std::optional<T> value() const {
        handle->wait();
        return *result;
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
}  // namespace Task
