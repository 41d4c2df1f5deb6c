#include "XPC/NSXPCListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "Foundation/MachServicePath.h"
#include "Security/AuditToken.h"
#include "XPC/XPCSocket.h"

NSXPCListener::NSXPCListener(Private, std::string serviceName) : serviceName_(std::move(serviceName)) {}

NSXPCListener::~NSXPCListener() = default;

std::shared_ptr<NSXPCListener> NSXPCListener::initWithMachServiceName(const std::string& name) {
    return std::make_shared<NSXPCListener>(Private{}, name);
}

void NSXPCListener::setDelegate(std::weak_ptr<NSXPCListenerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<NSXPCListenerDelegate> NSXPCListener::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

bool NSXPCListener::isListening() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(socket_) && !invalidated_;
}

void NSXPCListener::resume() {
    std::lock_guard lock(mutex_);
    if (resumed_ || invalidated_) return;
    resumed_ = true;
    UniqueFd socket = adoptActivatedXPCSocket();
    if (!socket) {
        bool system = geteuid() == 0;
        std::string path = machServiceSocketPath(serviceName_, system);
        std::string error;
        // Anyone may knock on a system service: callers are judged by their
        // code, not by who they run as. A user's service is the user's alone.
        socket = listenXPCSocket(path, system ? 0666 : 0600, &error);
        if (!socket) {
            std::fprintf(stderr, "XPC listener for %s: %s\n", serviceName_.c_str(), error.c_str());
            return;
        }
        boundPath_ = path;
    }
    wake_ = UniqueFd(eventfd(0, EFD_CLOEXEC));
    if (!wake_) {
        std::fprintf(stderr, "XPC listener for %s: no event descriptor\n", serviceName_.c_str());
        return;
    }
    socket_ = std::move(socket);
    std::thread([self = self<NSXPCListener>(), listenFd = socket_.get(), wakeFd = wake_.get()] {
        self->serve(listenFd, wakeFd);
    }).detach();
}

void NSXPCListener::invalidate() {
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    invalidated_ = true;
    if (!boundPath_.empty()) unlink(boundPath_.c_str());
    if (wake_) {
        std::uint64_t one = 1;
        if (write(wake_.get(), &one, sizeof one) < 0) std::perror("XPC listener wake");
    }
}

void NSXPCListener::serve(int listenFd, int wakeFd) {
    auto self = this->self<NSXPCListener>();
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        UniqueFd client(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) continue;
        // A peer that is gone, or cannot be pinned to one run of one
        // program, is turned away before anyone sees it.
        auto token = auditTokenOfPeer(client.get());
        if (!token) continue;
        auto connection = NSXPCConnection::acceptedConnection(std::move(client), *token, serviceName_);
        auto delegate = this->delegate();
        if (!delegate || !delegate->listenerShouldAcceptNewConnection(self, connection)) connection->invalidate();
    }
    std::lock_guard lock(mutex_);
    socket_ = UniqueFd();
    wake_ = UniqueFd();
}
