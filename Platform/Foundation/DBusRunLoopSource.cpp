#include "Foundation/DBusRunLoopSource.h"

#include <mutex>
#include <poll.h>
#include <utility>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/DBusConnection.h"
#include "Foundation/NSRunLoop.h"

// Shared with the run loop's handler, which may outlive the source object by
// one call.
struct DBusRunLoopSource::State {
    std::mutex mutex;
    int token = -1;
    std::function<void()> lost;
    // A turn that goes on reading is queued on the main queue.
    bool continuationQueued = false;
};

void DBusRunLoopSource::continueLater(const std::shared_ptr<State>& state,
                                      const std::weak_ptr<DBusConnection>& weakConnection) {
    // Through the main queue: what is left may already sit in the
    // connection, where the descriptor does not show it.
    {
        std::lock_guard lock(state->mutex);
        if (state->continuationQueued || state->token < 0) return;
        state->continuationQueued = true;
    }
    std::weak_ptr<State> weakState = state;
    DispatchQueue::main()->async([weakState, weakConnection] {
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            state->continuationQueued = false;
        }
        serve(weakState, weakConnection);
    });
}

void DBusRunLoopSource::serve(const std::weak_ptr<State>& weakState,
                              const std::weak_ptr<DBusConnection>& weakConnection) {
    auto connection = weakConnection.lock();
    auto state = weakState.lock();
    if (!connection || !state) return;
    {
        std::lock_guard lock(state->mutex);
        if (state->token < 0) return;  // removed: a queued turn comes too late
    }
    if (connection->processPending()) {
        if (connection->hasMorePending()) continueLater(state, weakConnection);
        return;
    }
    // The bus is gone: stop watching its descriptor, then say so.
    std::function<void()> lost;
    int token;
    {
        std::lock_guard lock(state->mutex);
        token = std::exchange(state->token, -1);
        lost = std::move(state->lost);
    }
    if (token >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(token);
    if (lost) lost();
}

DBusRunLoopSource::DBusRunLoopSource(std::shared_ptr<DBusConnection> connection, std::function<void()> lost)
    : connection_(std::move(connection)), state_(std::make_shared<State>()) {
    state_->lost = std::move(lost);
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<DBusConnection> weakConnection = connection_;
    std::lock_guard lock(state_->mutex);
    // Added under the lock, so that a handler call on the main thread sees
    // the token (and the lost path can remove it).
    state_->token = NSRunLoop::mainRunLoop()->addFileDescriptor(
        connection_->fileDescriptor(), POLLIN,
        [weakState, weakConnection](int, short) { serve(weakState, weakConnection); });
}

DBusRunLoopSource::~DBusRunLoopSource() {
    int token;
    {
        std::lock_guard lock(state_->mutex);
        token = std::exchange(state_->token, -1);
    }
    // Outside the lock: from another thread, removal waits for a running
    // handler, which may itself take the lock.
    if (token >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(token);
}
