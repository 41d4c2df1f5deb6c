#include "XPC/NSXPCConnection.h"

#include <sys/socket.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/MachServicePath.h"
#include "Security/ProcessIntegrity.h"
#include "Security/SecCode.h"
#include "XPC/XPCSocket.h"

namespace {

// The reply block's shared state: it answers once, and a block that is
// dropped unanswered tells the caller so instead of leaving it waiting.
// Until then the call counts as in flight, so its connection is not idle;
// it stops counting before the answer goes out, so that a caller who has
// the answer finds the connection idle from then on.
class ReplyState {
public:
    ReplyState(std::weak_ptr<NSXPCConnection> connection, std::uint64_t id, std::vector<XPCType> types,
               std::shared_ptr<XPCConnectionActivity> activity)
        : connection_(std::move(connection)), id_(id), types_(std::move(types)), activity_(std::move(activity)) {
        ++activity_->inFlight;
    }
    ReplyState(const ReplyState&) = delete;
    ReplyState& operator=(const ReplyState&) = delete;
    ~ReplyState() {
        if (answered_.load()) return;
        finish();
        if (auto connection = connection_.lock()) connection->sendMessage({XPCMessage::Kind::noReply, id_, {}, {}});
    }

    void answer(AnyArray values) {
        if (answered_.exchange(true)) return;
        finish();
        send(std::move(values));
    }

private:
    void finish() {
        activity_->touch();
        --activity_->inFlight;
    }
    void send(AnyArray values) {
        auto connection = connection_.lock();
        if (!connection) return;
        if (!XPCValuesMatch(values, types_)) {
            std::fprintf(stderr, "XPC: a reply to call %llu does not match its interface; the caller gets none\n",
                         static_cast<unsigned long long>(id_));
            connection->sendMessage({XPCMessage::Kind::noReply, id_, {}, {}});
            return;
        }
        if (!connection->sendMessage({XPCMessage::Kind::reply, id_, {}, std::move(values)}))
            connection->sendMessage({XPCMessage::Kind::noReply, id_, {}, {}});
    }

    std::weak_ptr<NSXPCConnection> connection_;
    std::uint64_t id_;
    std::vector<XPCType> types_;
    std::shared_ptr<XPCConnectionActivity> activity_;
    std::atomic<bool> answered_{false};
};

// How long a client waits for its service's judgement.
constexpr int kReadyTimeoutMilliseconds = 10000;

NSErrorPtr connectionError(long code, const std::string& service) {
    std::string what = code == NSXPCConnectionInterrupted  ? "was interrupted"
                       : code == NSXPCConnectionReplyInvalid ? "sent a reply that was not valid"
                                                             : "was invalidated";
    std::string text = "The connection to service named " + service + " " + what + ".";
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, {{"NSDebugDescription", text}});
}

// A socket to the service, once the service has judged us and sent its
// ready marker; until then nothing we wrote would be read.
UniqueFd openServiceSocket(const std::string& serviceName, NSXPCConnectionOptions options) {
    bool privileged = (options & NSXPCConnectionPrivileged) != 0;
    std::string error;
    UniqueFd socket = connectXPCSocket(machServiceSocketPath(serviceName, privileged), &error);
    ucred peer{};
    socklen_t length = sizeof peer;
    if (socket && getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return UniqueFd();
    // A privileged service that does not run as root is somebody else's socket.
    if (socket && privileged && peer.uid != 0) return UniqueFd();
    if (socket && !awaitXPCReady(socket.get(), kReadyTimeoutMilliseconds)) return UniqueFd();
    return socket;
}

// Connections made early, by service and options, until a connection takes
// its own; a failed one is kept as an empty socket, so that it is not tried
// again by a process that can no longer pass.
struct EarlyConnections {
    std::mutex mutex;
    std::map<std::pair<std::string, NSXPCConnectionOptions>, UniqueFd> sockets;
};
EarlyConnections& earlyConnections() {
    static auto* connections = new EarlyConnections;
    return *connections;
}

std::optional<UniqueFd> takeEarlyConnection(const std::string& serviceName, NSXPCConnectionOptions options) {
    auto& early = earlyConnections();
    std::lock_guard lock(early.mutex);
    auto found = early.sockets.find({serviceName, options});
    if (found == early.sockets.end()) return std::nullopt;
    UniqueFd socket = std::move(found->second);
    early.sockets.erase(found);
    return socket;
}

}  // namespace

class NSXPCConnection::MessageCount {
public:
    explicit MessageCount(std::shared_ptr<XPCConnectionActivity> activity) : activity_(std::move(activity)) {
        ++activity_->inFlight;
    }
    ~MessageCount() { end(); }
    MessageCount(const MessageCount&) = delete;
    MessageCount& operator=(const MessageCount&) = delete;
    void end() {
        if (activity_) --activity_->inFlight;
        activity_.reset();
    }

private:
    std::shared_ptr<XPCConnectionActivity> activity_;
};

void NSXPCConnection::connectEarly(const std::string& name, NSXPCConnectionOptions options) {
    options &= NSXPCConnectionPrivileged;
    UniqueFd socket = openServiceSocket(name, options);
    auto& early = earlyConnections();
    std::lock_guard lock(early.mutex);
    early.sockets[{name, options}] = std::move(socket);
}

NSXPCConnection::NSXPCConnection(Private, std::string serviceName, NSXPCConnectionOptions options)
    : serviceName_(std::move(serviceName)), options_(options), accepted_(options == ~0ul) {}

NSXPCConnection::~NSXPCConnection() = default;

std::shared_ptr<NSXPCConnection> NSXPCConnection::initWithMachServiceName(const std::string& name,
                                                                          NSXPCConnectionOptions options) {
    return std::make_shared<NSXPCConnection>(Private{}, name, options & NSXPCConnectionPrivileged);
}

std::shared_ptr<NSXPCConnection> NSXPCConnection::acceptedConnection(UniqueFd socket, const AuditToken& token,
                                                                     std::string serviceName) {
    // All option bits set marks the accepting end; no client asks for them.
    auto connection = std::make_shared<NSXPCConnection>(Private{}, std::move(serviceName), ~0ul);
    connection->peerGroups_ = peerGroupsOf(socket.get());
    connection->pendingSocket_ = std::move(socket);
    connection->awaitingAdmission_ = true;
    connection->token_ = token;
    connection->peerPid_ = token.pid;
    connection->peerUid_ = token.uid;
    connection->peerGid_ = token.gid;
    return connection;
}

void NSXPCConnection::setExportedInterface(std::shared_ptr<NSXPCInterface> interface) {
    std::lock_guard lock(mutex_);
    exportedInterface_ = std::move(interface);
}
std::shared_ptr<NSXPCInterface> NSXPCConnection::exportedInterface() const {
    std::lock_guard lock(mutex_);
    return exportedInterface_;
}
void NSXPCConnection::setExportedObject(std::shared_ptr<NSObject> object) {
    std::lock_guard lock(mutex_);
    exportedObject_ = std::move(object);
}
std::shared_ptr<NSObject> NSXPCConnection::exportedObject() const {
    std::lock_guard lock(mutex_);
    return exportedObject_;
}
void NSXPCConnection::setRemoteObjectInterface(std::shared_ptr<NSXPCInterface> interface) {
    std::lock_guard lock(mutex_);
    remoteInterface_ = std::move(interface);
}
std::shared_ptr<NSXPCInterface> NSXPCConnection::remoteObjectInterface() const {
    std::lock_guard lock(mutex_);
    return remoteInterface_;
}
void NSXPCConnection::setInterruptionHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    interruptionHandler_ = std::move(handler);
}
std::function<void()> NSXPCConnection::interruptionHandler() const {
    std::lock_guard lock(mutex_);
    return interruptionHandler_;
}
void NSXPCConnection::setInvalidationHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    invalidationHandler_ = std::move(handler);
}
std::function<void()> NSXPCConnection::invalidationHandler() const {
    std::lock_guard lock(mutex_);
    return invalidationHandler_;
}
void NSXPCConnection::setCodeSigningRequirement(const std::string& requirement) {
    std::lock_guard lock(mutex_);
    requirementText_ = requirement;
}
bool NSXPCConnection::isValid() const {
    std::lock_guard lock(mutex_);
    return state_ != State::invalid;
}

std::shared_ptr<NSXPCRemoteObjectProxy> NSXPCConnection::remoteObjectProxy() {
    return remoteObjectProxyWithErrorHandler({});
}

std::shared_ptr<NSXPCRemoteObjectProxy> NSXPCConnection::remoteObjectProxyWithErrorHandler(XPCErrorHandler handler) {
    return std::make_shared<NSXPCRemoteObjectProxy>(self<NSXPCConnection>(), std::move(handler));
}

void NSXPCConnection::admitted() {
    bool resumed;
    {
        std::lock_guard lock(mutex_);
        awaitingAdmission_ = false;
        resumed = resumeOnAdmission_;
    }
    if (resumed) resume();
}

void NSXPCConnection::resume() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::initial) return;
        // Its delegate may resume it before the listener made room for it;
        // until then it reads nothing and runs nothing.
        if (awaitingAdmission_) {
            resumeOnAdmission_ = true;
            return;
        }
    }
    UniqueFd socket;
    ucred peer{};
    std::optional<AuditToken> token;
    if (accepted_) {
        std::lock_guard lock(mutex_);
        socket = std::move(pendingSocket_);
    } else {
        auto early = takeEarlyConnection(serviceName_, options_);
        socket = early ? std::move(*early) : openServiceSocket(serviceName_, options_);
        socklen_t length = sizeof peer;
        if (socket && getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) socket = UniqueFd();
        if (socket) token = auditTokenOfPeer(socket.get());
    }
    if (!socket) {
        invalidate();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::initial || localInvalidate_) return;  // invalidated meanwhile; the socket closes here
        state_ = State::running;
        resumedAt_ = Clock::current().monotonic();
        activity_->lastMoved = resumedAt_;
        if (!accepted_) {
            peerPid_ = peer.pid;
            peerUid_ = peer.uid;
            peerGid_ = peer.gid;
            token_ = token;
        }
        socket_ = std::move(socket);
        // A write that fails on the writer thread ends the connection as a
        // failed send does here.
        outbox_ = std::make_shared<XPCOutbox>(socket_.get(), maximumQueuedBytes_, budget_, activity_,
                                              [weak = weakSelf<NSXPCConnection>()] {
                                                  if (auto self = weak.lock()) self->invalidate();
                                              });
    }
    std::thread([self = self<NSXPCConnection>()] { self->serve(); }).detach();
}

void NSXPCConnection::invalidate() {
    std::lock_guard lock(mutex_);
    if (state_ == State::invalid || localInvalidate_) return;
    localInvalidate_ = true;
    if (state_ == State::running) {
        // The queue's thread notices the end of the stream and tears down.
        // Nothing to wait for: no write ever blocks, and the socket stays
        // open until tearing down, which takes this lock.
        if (socket_) shutdown(socket_.get(), SHUT_RDWR);
        return;
    }
    DispatchQueue::global()->async([self = self<NSXPCConnection>()] { self->tearDown(Ending::invalidated); });
}

void NSXPCConnection::serve() {
    int fd;
    std::shared_ptr<XPCByteBudget> budget;
    {
        std::lock_guard lock(mutex_);
        fd = socket_.get();
        budget = budget_;
    }
    Ending ending = Ending::peerClosed;
    XPCFrameReader reader(fd);
    if (budget) reader.chargeTo(std::move(budget));
    // A message counts from its first byte on: the checks and the decoding
    // that come before its call is made are the connection's work too.
    reader.onArrival([activity = activity_] {
        activity->receiving = true;
        activity->touch();
    });
    bool admitted = !accepted_ || admitPeer(fd, reader);
    if (!admitted) ending = Ending::violation;
    // On a connection whose requirement holds on every message the peer is
    // judged again as soon as a message's header is in, so that one who
    // fails costs no more than those few bytes.
    const auto admitBody = [this] { return peerSatisfiesRequirement(); };
    while (admitted) {
        std::span<const std::uint8_t> body;
        auto result = reader.next(maximumMessageSize_.load(), body, admitBody);
        if (result == XPCFrameReader::Result::end) break;
        // Counted while it is handled, or until its reply block counts it.
        // What is left over begins the next message.
        MessageCount count(activity_);
        activity_->receiving = reader.holdsBytes();
        activity_->touch();
        auto message = result == XPCFrameReader::Result::frame ? decodeXPCMessage(body) : std::nullopt;
        bool handled = message && handle(std::move(*message), count);
        if (!handled) {
            ending = Ending::violation;
            break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (localInvalidate_) ending = Ending::invalidated;
    }
    tearDown(ending);
}

bool NSXPCConnection::admitPeer(int fd, XPCFrameReader& reader) {
    // From here on the kernel names the writer of every piece we read.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return false;
    // Still the process, and the run of the program, that connected; from
    // now on watched through descriptors taken here.
    UniqueFd pidfd;
    auto now = auditTokenOfPeer(fd, &pidfd);
    if (!now || !token_ || *now != *token_) return false;
    peer_ = WatchedProcess::watch(*token_, std::move(pidfd));
    if (!peer_) return false;
    // Judged before a byte of it is read.
    if (!peerSatisfiesRequirement()) return false;
    // Bytes that are already waiting were written before the peer was seen
    // running the program just judged: by what it ran before an exec, say.
    if (hasUnreadXPCBytes(fd)) return false;
    // A message is the judged process's only when the kernel says that
    // process wrote it, and not, say, a child it shares the socket with.
    // The process being alive means its id is still its own.
    //
    // A writer may name another pid in its credentials (SCM_CREDENTIALS):
    // the kernel lets it name any process of its own pid namespace when it
    // holds CAP_SYS_ADMIN in the user namespace owning that pid namespace,
    // as the user who made both does. The pid is looked up in the writer's
    // pid namespace, so only a process that lives there can be named. The
    // judged process lives in ours and in none below it (settled when its
    // watch began: a process's pid namespace never changes), so a writer can
    // name it only from our pid namespace: as the process itself, or as one
    // with CAP_SYS_ADMIN over the namespace the system runs in, which is
    // root. Its user namespace, which it can change, is looked at for every
    // piece read.
    reader.requireSender([peer = &*peer_](const XPCSender& sender) {
        return sender.pid == peer->pid() && peer->sharesNamespaces();
    });
    return send(std::vector<std::uint8_t>(std::begin(kXPCReadyMarker), std::end(kXPCReadyMarker)));
}

bool NSXPCConnection::peerSatisfiesRequirement() {
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex_);
        text = requirementText_;
    }
    if (!text) return true;
    if (!token_) return false;
    // Once the peer was judged against this requirement, what the judgement
    // rests on cannot change: the process (held by its pidfd), the file it
    // ran then (held open, root's alone to change) and the identity signed
    // into it. What can change is whether it still runs that file, in our
    // namespaces, and whether its code is still what was loaded; only that
    // is looked at again.
    if (peer_ && judgedRequirement_ == text)
        return peer_->stillMatches() &&
               checkProcessCodeAt(peer_->directory(), peer_->pidfd()) == ProcessCodeState::intact;
    SecRequirementRef requirement;
    if (SecRequirementCreateWithString(*text, kSecCSDefaultFlags, &requirement) != errSecSuccess) return false;
    SecCodeRef code;
    AnyDictionary attributes{{kSecGuestAttributeAudit, token_->data()}};
    if (SecCodeCopyGuestWithAttributes(nullptr, Any(attributes), kSecCSDefaultFlags, &code) != errSecSuccess)
        return false;
    if (SecCodeCheckValidity(code, kSecCSDefaultFlags, requirement) != errSecSuccess) return false;
    if (peer_) judgedRequirement_ = text;
    std::lock_guard lock(mutex_);
    callerChecked_ = true;
    return true;
}

bool NSXPCConnection::handle(XPCMessage message, MessageCount& count) {
    if (message.kind == XPCMessage::Kind::call) return handleCall(std::move(message), count);
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        auto found = pending_.find(message.id);
        if (found == pending_.end()) return false;
        pending = std::move(found->second);
        pending_.erase(found);
    }
    if (message.kind == XPCMessage::Kind::noReply) {
        reportError(pending.errorHandler, NSXPCConnectionReplyInvalid);
        return true;
    }
    if (!XPCValuesMatch(message.values, pending.replyTypes)) {
        reportError(pending.errorHandler, NSXPCConnectionReplyInvalid);
        return false;
    }
    if (pending.reply) pending.reply(std::move(message.values));
    return true;
}

bool NSXPCConnection::handleCall(XPCMessage message, MessageCount& count) {
    std::shared_ptr<NSXPCInterface> interface;
    std::shared_ptr<NSObject> object;
    {
        std::lock_guard lock(mutex_);
        interface = exportedInterface_;
        object = exportedObject_;
    }
    if (!interface || !object) return false;
    const XPCMethodDescription* method = interface->method(message.selector);
    if (!method || !method->invoke || !XPCValuesMatch(message.values, method->arguments)) return false;
    bool wantsReply = message.id != 0;
    if (wantsReply != method->reply.has_value()) return false;
    XPCReplyBlock reply = [](AnyArray) {};
    if (wantsReply) {
        auto state =
            std::make_shared<ReplyState>(weakSelf<NSXPCConnection>(), message.id, *method->reply, activity_);
        reply = [state](AnyArray values) { state->answer(std::move(values)); };
        // The reply block counts the call from here on, and stops before
        // its answer goes out: a caller who has the answer finds the
        // connection idle from then on.
        count.end();
    }
    method->invoke(*object, message.values, std::move(reply));
    return true;
}

bool NSXPCConnection::send(const std::vector<std::uint8_t>& frame) {
    std::shared_ptr<XPCOutbox> outbox;
    {
        std::lock_guard lock(mutex_);
        outbox = outbox_;
    }
    if (!outbox) return false;
    auto result = outbox->send(frame.data(), frame.size());
    if (result == XPCOutbox::Result::sent || result == XPCOutbox::Result::queued) return true;
    if (result == XPCOutbox::Result::overflow)
        std::fprintf(stderr, "XPC: the peer of %s leaves too much unread; closing the connection\n", serviceName_.c_str());
    invalidate();
    return false;
}

bool NSXPCConnection::sendMessage(const XPCMessage& message) {
    auto frame = encodeXPCFrame(message);
    if (!frame) return false;
    // Stamped before it can reach the peer: a peer that has the message
    // must never see the connection's idle time start after it.
    activity_->touch();
    return send(*frame);
}

void NSXPCConnection::sendCall(const std::string& selector, AnyArray arguments, std::function<void(AnyArray)> reply,
                               const XPCErrorHandler& errorHandler) {
    auto interface = remoteObjectInterface();
    const XPCMethodDescription* method = interface ? interface->method(selector) : nullptr;
    bool matches = method && XPCValuesMatch(arguments, method->arguments);
    // Calls without a reply block travel with id 0.
    std::uint64_t id = matches && method->reply ? nextId_++ : 0;
    XPCMessage message{XPCMessage::Kind::call, id, selector, std::move(arguments)};
    auto frame = matches ? encodeXPCFrame(message) : std::nullopt;
    auto failLater = [&](long code) {
        if (errorHandler)
            DispatchQueue::global()->async(
                [errorHandler, error = connectionError(code, serviceName_)] { errorHandler(error); });
    };
    if (!frame) {
        std::fprintf(stderr, "XPC: the call %s does not match the remote interface; not sent\n", selector.c_str());
        failLater(NSXPCConnectionInvalid);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::running || localInvalidate_) {
            failLater(NSXPCConnectionInvalid);
            return;
        }
        if (id != 0) pending_[id] = Pending{selector, *method->reply, std::move(reply), errorHandler};
    }
    // A failed send ends the connection; tearing down reports the pending call.
    send(*frame);
}

void NSXPCConnection::reportError(const XPCErrorHandler& handler, long code) const {
    if (handler) handler(connectionError(code, serviceName_));
}

void NSXPCConnection::tearDown(Ending ending) {
    std::map<std::uint64_t, Pending> pending;
    std::function<void()> interruption;
    std::function<void()> invalidation;
    std::shared_ptr<NSObject> exported;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::invalid) return;
        state_ = State::invalid;
        pending.swap(pending_);
        interruption = std::move(interruptionHandler_);
        invalidation = std::move(invalidationHandler_);
        exported = std::move(exportedObject_);
        pendingSocket_ = UniqueFd();
        if (outbox_) outbox_->close();
        outbox_.reset();
        socket_ = UniqueFd();
    }
    bool interrupted = ending == Ending::peerClosed && !accepted_;
    long code = interrupted ? NSXPCConnectionInterrupted : NSXPCConnectionInvalid;
    for (auto& [id, call] : pending) reportError(call.errorHandler, code);
    if (interrupted && interruption) interruption();
    if (invalidation) invalidation();
}

void NSXPCRemoteObjectProxy::invoke(const std::string& selector, AnyArray arguments,
                                    std::function<void(AnyArray)> reply) {
    connection_->sendCall(selector, std::move(arguments), std::move(reply), errorHandler_);
}

bool NSXPCRemoteObjectProxy::conformsToProtocol(const XPCProtocolDescription& protocol) const {
    auto interface = connection_->remoteObjectInterface();
    return interface && interface->conformsToProtocol(protocol);
}
