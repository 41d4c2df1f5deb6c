#pragma once
// One XPC connection over a Unix stream socket: to a Mach service (client),
// or accepted by an NSXPCListener (server). Either end may export an object
// and call the other's.
//
// Threads: each resumed connection has its own serial queue, a thread of its
// own that reads the socket and runs, one at a time and in arrival order,
// the exported object's methods, the reply blocks and error handlers of
// calls made through its proxies, and the interruption and invalidation
// handlers. Setters, proxies, calls, reply blocks and invalidate() work from
// any thread. A resumed connection keeps itself alive until it is invalidated.
//
// Nothing waits on the peer to read: what the socket does not take at once
// waits in the connection's bounded outbox (XPCOutbox), in order, and goes
// out when the socket has room. A peer that leaves more unread than the
// outbox holds has its connection invalidated; invalidate() shuts the
// socket down and never waits for a writer, so neither the connection's
// lock nor anything that takes it (the listener, its limits) is ever held
// up by a peer.
//
// Every message is checked against the interfaces: an unknown selector, a
// wrong number or type of values, a reply nobody waits for, a malformed or
// oversize message, or (with a code-signing requirement) a peer that no
// longer satisfies it invalidates the connection; the process lives on.
//
// An accepted connection judges its peer before it reads anything: the
// process must still be the run of the program that connected and (with a
// requirement) satisfy it, and must not have written anything yet; only
// then does the service send its ready marker, which a client waits for
// before it sends. From then on the kernel attests the writer of every
// message (SCM_CREDENTIALS), and a message written by any other process
// than the judged one (a child it shares the socket with, a process it
// passed the socket to) ends the connection unread.
//
// An accepted connection also answers to its listener's time limits: it is
// invalidated when its peer has not passed the caller check in time, or
// when nothing has moved on it for too long while no call of its peer
// waits for a reply (XPCConnectionLimits).
//
// A client whose service goes away gets its pending calls' error handlers
// (NSXPCConnectionInterrupted) and its interruption handler, and is then
// invalidated: it does not reconnect by itself.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/FileStat.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Security/AuditToken.h"
#include "Security/SecRequirement.h"
#include "XPC/NSXPCInterface.h"
#include "XPC/XPCConnectionLimits.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCOutbox.h"
#include "XPC/XPCSocket.h"

using NSXPCConnectionOptions = unsigned long;
// Look the service up in the system domain, where root daemons run; the
// connection then insists that the service runs as root.
inline constexpr NSXPCConnectionOptions NSXPCConnectionPrivileged = 1ul << 12;

// Codes of NSCocoaErrorDomain that connections report.
enum : long {
    NSXPCConnectionInterrupted = 4097,
    NSXPCConnectionInvalid = 4099,
    NSXPCConnectionReplyInvalid = 4101,
};

class NSXPCRemoteObjectProxy;
using XPCErrorHandler = std::function<void(NSErrorPtr error)>;

class NSXPCConnection : public NSObject {
    struct Private {};

public:
    NSXPCConnection(Private, std::string serviceName, NSXPCConnectionOptions options);
    ~NSXPCConnection() override;

    // A client connection to a Mach service; nothing happens before resume().
    static std::shared_ptr<NSXPCConnection> initWithMachServiceName(const std::string& name,
                                                                    NSXPCConnectionOptions options = 0);
    // Connects to a Mach service now and waits for its judgement; the next
    // client connection to it with the same options takes this socket (or
    // this failure) when it resumes, instead of connecting anew. For a
    // program that must be admitted while it still holds the group of its
    // set-group-id exec, and then gives the group up before its libraries
    // start (see SecDropSetGroupID).
    static void connectEarly(const std::string& name, NSXPCConnectionOptions options = 0);
    // A connection a listener accepted on `socket`, whose peer is `token`.
    // It serves nothing before its listener has made room for it
    // (admitted()), however early its delegate resumes it.
    static std::shared_ptr<NSXPCConnection> acceptedConnection(UniqueFd socket, const AuditToken& token,
                                                               std::string serviceName);
    // Used by the listener once its delegate accepted the connection and it
    // made room for it: resume() starts it from now on, and a resume() that
    // came before takes effect now. A connection there is no room for is
    // invalidated instead, having served nothing.
    void admitted();

    const std::string& serviceName() const { return serviceName_; }

    void setExportedInterface(std::shared_ptr<NSXPCInterface> interface);
    std::shared_ptr<NSXPCInterface> exportedInterface() const;
    void setExportedObject(std::shared_ptr<NSObject> object);
    std::shared_ptr<NSObject> exportedObject() const;
    void setRemoteObjectInterface(std::shared_ptr<NSXPCInterface> interface);
    std::shared_ptr<NSXPCInterface> remoteObjectInterface() const;

    // Proxies of the other end's exported object. Errors of a call made
    // through a proxy (the connection failing before the reply) go to the
    // proxy's error handler, on the connection's queue.
    std::shared_ptr<NSXPCRemoteObjectProxy> remoteObjectProxy();
    std::shared_ptr<NSXPCRemoteObjectProxy> remoteObjectProxyWithErrorHandler(XPCErrorHandler handler);

    void setInterruptionHandler(std::function<void()> handler);
    std::function<void()> interruptionHandler() const;
    void setInvalidationHandler(std::function<void()> handler);
    std::function<void()> invalidationHandler() const;

    // Starts the connection: a client connects to its service (a failure
    // invalidates it); both ends start serving their queue.
    void resume();
    // Ends the connection for good; pending calls get NSXPCConnectionInvalid.
    void invalidate();
    bool isValid() const;

    // The peer. A client knows its service's process, user and group; an
    // accepted connection also has the peer's audit token.
    pid_t processIdentifier() const { return peerPid_; }
    uid_t effectiveUserIdentifier() const { return peerUid_; }
    gid_t effectiveGroupIdentifier() const { return peerGid_; }
    std::optional<AuditToken> auditToken() const { return token_; }
    // The supplementary groups of an accepted connection's peer, as the
    // kernel recorded them when it connected (SO_PEERGROUPS); none when
    // they could not be read.
    const std::optional<std::vector<gid_t>>& peerGroups() const { return peerGroups_; }

    // From now on every message from the peer is accepted only while the
    // peer's code is valid and satisfies `requirement`; otherwise the
    // connection is invalidated before the message is decoded. Set before
    // resume(), the peer is also judged before anything of it is read. A
    // requirement that does not parse refuses every message.
    void setCodeSigningRequirement(const std::string& requirement);

    // Messages larger than this invalidate the connection (default 16 MiB).
    void setMaximumMessageSize(std::uint32_t bytes) { maximumMessageSize_ = bytes; }

    // The limits of an accepted connection, from its listener (time, size
    // of messages, bytes waiting to go out); they apply from resume() on.
    void setLimits(const XPCConnectionLimits& limits);
    // The bytes that this connection's unfinished messages and unsent
    // output may hold, shared with its user's other connections; set
    // before resume().
    void setByteBudget(std::shared_ptr<XPCByteBudget> budget);
    // True once the peer has passed the caller check: at once for a
    // connection that holds its peer to no requirement, else when one of
    // its messages satisfied the requirement.
    bool isCallerChecked() const;
    // True from the first byte of a message of the peer until the message
    // is handled and, for a call, until its reply goes out.
    bool isAwaitingReply() const;
    // Used by the listener's watch: invalidates a running accepted
    // connection that stayed unchecked or idle beyond its limits, and
    // otherwise says when, on the process clock's monotonic scale, one of
    // them could run out (infinity when none can).
    double enforceLimits();

    std::string className() const override { return "NSXPCConnection"; }

    // Used by proxies: sends a call; `reply` runs with the reply's values.
    void sendCall(const std::string& selector, AnyArray arguments, std::function<void(AnyArray)> reply,
                  const XPCErrorHandler& errorHandler);
    // Used by reply blocks.
    bool sendMessage(const XPCMessage& message);

private:
    enum class State { initial, running, invalid };
    enum class Ending { invalidated, peerClosed, violation };
    struct Pending {
        std::string selector;
        std::vector<XPCType> replyTypes;
        std::function<void(AnyArray)> reply;
        XPCErrorHandler errorHandler;
    };

    void startServing(UniqueFd socket);
    void serve();
    bool admitPeer(int fd, XPCFrameReader& reader);
    bool peerSatisfiesRequirement();
    // A message's count in flight, from when it is whole until it is
    // handled or the reply block of its call counts it instead.
    class MessageCount;
    bool handle(XPCMessage message, MessageCount& count);
    bool handleCall(XPCMessage message, MessageCount& count);
    // Hands `frame` to the outbox; a frame that overflows it, or a socket
    // that failed, invalidates the connection.
    bool send(const std::vector<std::uint8_t>& frame);
    void tearDown(Ending ending);
    void reportError(const XPCErrorHandler& handler, long code) const;

    const std::string serviceName_;
    const NSXPCConnectionOptions options_;
    const bool accepted_;

    mutable std::mutex mutex_;
    State state_ = State::initial;
    bool localInvalidate_ = false;
    std::shared_ptr<NSXPCInterface> exportedInterface_;
    std::shared_ptr<NSObject> exportedObject_;
    std::shared_ptr<NSXPCInterface> remoteInterface_;
    std::function<void()> interruptionHandler_;
    std::function<void()> invalidationHandler_;
    std::optional<std::string> requirementText_;
    std::map<std::uint64_t, Pending> pending_;
    std::atomic<std::uint64_t> nextId_{1};

    // The socket (guarded by mutex_, which is never held across I/O that
    // can wait): closed only after its outbox is, so that nothing is ever
    // sent to a descriptor number reused by someone else.
    UniqueFd socket_;
    UniqueFd pendingSocket_;  // an accepted socket waiting for resume()
    std::shared_ptr<XPCOutbox> outbox_;
    std::atomic<std::uint32_t> maximumMessageSize_{kXPCDefaultMaximumMessageSize};
    std::size_t maximumQueuedBytes_ = XPCConnectionLimits{}.maximumQueuedBytes;
    std::shared_ptr<XPCByteBudget> budget_;

    pid_t peerPid_ = 0;
    uid_t peerUid_ = 0;
    gid_t peerGid_ = 0;
    std::optional<AuditToken> token_;
    std::optional<std::vector<gid_t>> peerGroups_;
    // An accepted connection waits for its listener's admitted() before it
    // starts, and whether its delegate resumed it meanwhile (mutex_).
    bool awaitingAdmission_ = false;
    bool resumeOnAdmission_ = false;
    // An accepted connection's peer as judged when it was admitted, and the
    // requirement it was judged against (both used by the serving thread
    // only): a message is then checked only for what can have changed.
    std::optional<WatchedProcess> peer_;
    std::optional<std::string> judgedRequirement_;

    // Time limits (guarded by mutex_) and what they look at, on the
    // process clock's monotonic scale.
    double uncheckedTimeout_ = 0;
    double idleTimeout_ = 0;
    double resumedAt_ = 0;
    bool callerChecked_ = false;
    std::shared_ptr<XPCConnectionActivity> activity_ = std::make_shared<XPCConnectionActivity>();
};

using NSXPCConnectionPtr = std::shared_ptr<NSXPCConnection>;

// The stand-in for the object a remote-object proxy is: calls go out by
// selector; a protocol's own proxy class wraps it with typed methods.
class NSXPCRemoteObjectProxy : public NSObject {
public:
    NSXPCRemoteObjectProxy(std::shared_ptr<NSXPCConnection> connection, XPCErrorHandler errorHandler)
        : connection_(std::move(connection)), errorHandler_(std::move(errorHandler)) {}

    // Sends `selector` with `arguments`; `reply` runs on the connection's
    // queue with the reply's values (methods without a reply block pass none).
    void invoke(const std::string& selector, AnyArray arguments, std::function<void(AnyArray)> reply = {});
    // True when the connection's remote interface has every method of
    // `protocol` with the same signature.
    bool conformsToProtocol(const XPCProtocolDescription& protocol) const;
    const std::shared_ptr<NSXPCConnection>& connection() const { return connection_; }
    std::string className() const override { return "NSXPCRemoteObjectProxy"; }

private:
    std::shared_ptr<NSXPCConnection> connection_;
    XPCErrorHandler errorHandler_;
};
