#pragma once
// A listener for a Mach service: it takes the socket that systemd socket
// activation passed in, or binds the service's socket path itself (the
// system domain when running as root, the user's runtime folder otherwise),
// and offers each new connection to its delegate, which configures and
// resumes it or refuses it (the connection is then invalidated).
//
// What peers may hold is capped (XPCConnectionLimits): a newcomer the caps
// leave no room for is turned away before the delegate sees it. Room is
// made (closing the newcomer's own user's or the heaviest user's
// connections, as XPCConnectionQuota says) only after the delegate accepted
// the newcomer, and the newcomer serves nothing, even when the delegate
// resumed it, until it has its place; when the room is gone by then, it is
// invalidated unserved. Each accepted connection gets the listener's time
// and size limits and draws what it buffers from one budget shared with its
// user's other connections; none of these checks waits on a peer; and when
// the process runs out of descriptors the listener rests a moment instead
// of retrying at once.
//
// Threads: the listener has its own queue, a thread that accepts
// connections and calls the delegate one connection at a time. A resumed
// listener keeps itself alive until it is invalidated.

#include <memory>
#include <mutex>
#include <string>

#include "Foundation/FileStat.h"
#include "Foundation/NSObject.h"
#include "XPC/NSXPCConnection.h"
#include "XPC/XPCConnectionLimits.h"

class NSXPCListener;

class NSXPCListenerDelegate {
public:
    virtual ~NSXPCListenerDelegate() = default;
    // True when the delegate configured and resumed the connection.
    virtual bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>& listener,
                                                   const std::shared_ptr<NSXPCConnection>& newConnection) = 0;
};

class NSXPCListener : public NSObject {
    struct Private {};

public:
    NSXPCListener(Private, std::string serviceName);
    ~NSXPCListener() override;

    static std::shared_ptr<NSXPCListener> initWithMachServiceName(const std::string& name);

    // Held weakly, as on the platform.
    void setDelegate(std::weak_ptr<NSXPCListenerDelegate> delegate);
    std::shared_ptr<NSXPCListenerDelegate> delegate() const;

    // Starts accepting. A listener that can get no socket says so on
    // standard error and accepts nothing.
    void resume();
    // Stops accepting (connections already accepted go on) and removes the
    // socket file it made.
    void invalidate();

    // Apply to connections accepted from then on.
    void setConnectionLimits(const XPCConnectionLimits& limits);
    XPCConnectionLimits connectionLimits() const;

    const std::string& serviceName() const { return serviceName_; }
    bool isListening() const;
    std::string className() const override { return "NSXPCListener"; }

private:
    void serve(int listenFd, int wakeFd);

    const std::string serviceName_;
    mutable std::mutex mutex_;
    std::weak_ptr<NSXPCListenerDelegate> delegate_;
    bool resumed_ = false;
    bool invalidated_ = false;
    UniqueFd socket_;
    UniqueFd wake_;
    std::string boundPath_;  // the socket file this listener made, if any
    XPCConnectionLimits limits_;
};
