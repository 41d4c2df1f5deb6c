#include "Foundation/DBusRunLoopSource.h"

#include <mutex>
#include <poll.h>

#include "Foundation/DBusConnection.h"
#include "Foundation/NSRunLoop.h"

// Shared with the run loop's handler, which may outlive the source object by
// one call.
struct DBusRunLoopSource::State {
    std::mutex mutex;
    int token = -1;
    std::function<void()> lost;
};

DBusRunLoopSource::DBusRunLoopSource(std::shared_ptr<DBusConnection> connection, std::function<void()> lost)
    : connection_(std::move(connection)), state_(std::make_shared<State>()) {
    state_->lost = std::move(lost);
    std::weak_ptr<State> weakState = state_;
    std::weak_ptr<DBusConnection> weakConnection = connection_;
    int token = NSRunLoop::mainRunLoop()->addFileDescriptor(
        connection_->fileDescriptor(), POLLIN, [weakState, weakConnection](int, short) {
            auto connection = weakConnection.lock();
            if (!connection || connection->processPending()) return;
            // The bus is gone: stop watching its descriptor, then say so.
            auto state = weakState.lock();
            if (!state) return;
            std::function<void()> lost;
            {
                std::lock_guard lock(state->mutex);
                if (state->token >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(state->token);
                state->token = -1;
                lost = std::move(state->lost);
            }
            if (lost) lost();
        });
    std::lock_guard lock(state_->mutex);
    state_->token = token;
}

DBusRunLoopSource::~DBusRunLoopSource() {
    std::lock_guard lock(state_->mutex);
    if (state_->token >= 0) NSRunLoop::mainRunLoop()->removeFileDescriptor(state_->token);
    state_->token = -1;
}
