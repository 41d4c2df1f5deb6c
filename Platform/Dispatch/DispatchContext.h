#pragma once
// Which queue's block the calling thread is running (innermost first), for
// isCurrent, currentLabel and the detection of a serial queue syncing onto
// itself.

class DispatchQueue;

namespace dispatch_context {

// Marks the calling thread as running a block of `queue` for its lifetime.
class QueueScope {
public:
    explicit QueueScope(const DispatchQueue* queue);
    ~QueueScope();
    QueueScope(const QueueScope&) = delete;
    QueueScope& operator=(const QueueScope&) = delete;
};

// The innermost queue of the calling thread, or null.
const DispatchQueue* innermost();
// True when `queue` is anywhere on the calling thread's stack of queues.
bool contains(const DispatchQueue* queue);

}  // namespace dispatch_context
