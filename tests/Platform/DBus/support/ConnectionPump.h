#pragma once
// Serves D-Bus connections without a run loop until something happened,
// giving up after a while so that a missing delivery fails the test.

#include <chrono>
#include <functional>
#include <poll.h>
#include <vector>

#include "Foundation/DBusConnection.h"

namespace zrtest {

// Serves the connections until `done` holds; false when it never did.
inline bool pumpUntil(const std::vector<DBusConnection*>& connections, const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::vector<pollfd> fds;
        for (auto* c : connections) fds.push_back(pollfd{c->fileDescriptor(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 20);
        for (auto* c : connections) c->processPending();
    }
    return true;
}

}  // namespace zrtest
