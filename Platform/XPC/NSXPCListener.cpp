#include "XPC/NSXPCListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "Foundation/MachServicePath.h"
#include "Security/AuditToken.h"
#include "XPC/XPCSocket.h"

namespace {

// The peer of `socket`, when it lives in our namespaces. The pidfd that
// pinned it is closed again here: an admitted connection holds the
// descriptors it watches its peer through, and no more.
std::optional<AuditToken> peerInOurNamespaces(int socket) {
    UniqueFd pidfd;
    auto token = auditTokenOfPeer(socket, &pidfd);
    if (!token || !processSharesNamespaces(token->pid, pidfd.get())) return std::nullopt;
    return token;
}

}  // namespace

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

void NSXPCListener::setConnectionLimits(const XPCConnectionLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

XPCConnectionLimits NSXPCListener::connectionLimits() const {
    std::lock_guard lock(mutex_);
    return limits_;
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
    auto quota = std::make_shared<XPCConnectionQuota>(connectionLimits());
    int restMilliseconds = 0;
    for (;;) {
        // While resting, the listening socket is left out (poll skips a
        // negative descriptor) and only the wake-up is watched.
        bool resting = restMilliseconds > 0;
        pollfd fds[2] = {{resting ? -1 : listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = poll(fds, 2, resting ? restMilliseconds : -1);
        restMilliseconds = 0;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents != 0) break;
        if ((fds[0].revents & POLLIN) == 0) continue;
        XPCConnectionLimits limits = connectionLimits();
        quota->setLimits(limits);
        UniqueFd client(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) {
            // Out of descriptors the connection stays queued and poll would
            // report it again at once: free what an unchecked peer of the
            // user who holds the most holds, and rest, rather than spin.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                quota->closeOldestUnchecked();
                restMilliseconds = std::max(1, static_cast<int>(limits.descriptorBackoff * 1000));
            }
            continue;
        }
        // A peer that is gone, or cannot be pinned to one run of one
        // program, is turned away before anyone sees it; so is one in
        // namespaces of its own (whose owner commands it) and one the caps
        // would turn away whatever its delegate says.
        auto token = peerInOurNamespaces(client.get());
        if (!token || !quota->hasRoom(token->uid)) continue;
        auto connection = NSXPCConnection::acceptedConnection(std::move(client), *token, serviceName_);
        connection->setLimits(limits);
        // The delegate judges first; only a connection it accepted makes
        // room, closing others, and it serves only once it has its place.
        auto delegate = this->delegate();
        if (!delegate || !delegate->listenerShouldAcceptNewConnection(self, connection) ||
            !quota->admit(token->uid)) {
            connection->invalidate();
            continue;
        }
        quota->add(connection, token->uid);
        connection->admitted();
    }
    std::lock_guard lock(mutex_);
    socket_ = UniqueFd();
    wake_ = UniqueFd();
}
