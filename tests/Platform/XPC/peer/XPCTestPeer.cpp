// The other process of the XPC tests.
//
//   XPCTestPeer serve <service>
//       listens on the service, exports the test protocol on every
//       connection, prints "ready" and serves until killed; prints "held"
//       when a hold call arrives (it never answers one).
//   XPCTestPeer call <service> privileged|user
//       connects, calls echoValue:reply: with "hello" and prints "reply hello"
//       or "error <code>".
//   XPCTestPeer hold <service> privileged|user
//       connects, prints "calling", calls holdWithReply: and waits forever.
//   XPCTestPeer call-after-exec <service>
//       connects, makes one call by hand and prints its outcome, then
//       executes itself again with the socket kept open as "raw-call <fd>",
//       which makes the same call on that socket and prints "reply ..." or
//       "closed".
//   XPCTestPeer call-after-unshare <service>
//       connects, makes one call by hand and prints its outcome, then moves
//       into a user namespace of its own and makes the same call again,
//       printing "reply ..." or "closed" ("no namespace" when it cannot).

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "../TestProtocol.h"
#include "XPC/NSXPCListener.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"
#include "Foundation/MachServicePath.h"
#include "Security/ProcessIntegrity.h"

// Signed copies of it are callers of checked services.
SEC_PROTECT_PROCESS_AT_START();

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class AcceptAll : public NSXPCListenerDelegate {
public:
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        connection->setExportedInterface(NSXPCInterface::interfaceWithProtocol(xpctest::testProtocol()));
        auto service = std::make_shared<xpctest::TestService>();
        service->onHold = [] { say("held"); };
        connection->setExportedObject(service);
        connection->resume();
        return true;
    }
};

std::string describe(const Any& value) {
    if (auto text = value.asString()) return *text;
    return "?";
}

int serve(const std::string& service) {
    auto delegate = std::make_shared<AcceptAll>();
    auto listener = NSXPCListener::initWithMachServiceName(service);
    listener->setDelegate(delegate);
    listener->resume();
    if (!listener->isListening()) return 1;
    say("ready");
    for (;;) pause();
}

int call(const std::string& service, bool privileged) {
    auto connection = NSXPCConnection::initWithMachServiceName(service, privileged ? NSXPCConnectionPrivileged : 0);
    connection->setRemoteObjectInterface(NSXPCInterface::interfaceWithProtocol(xpctest::testProtocol()));
    connection->resume();
    std::mutex mutex;
    std::condition_variable done;
    std::string outcome;
    auto finish = [&](std::string text) {
        std::lock_guard lock(mutex);
        if (outcome.empty()) outcome = std::move(text);
        done.notify_all();
    };
    auto proxy = connection->remoteObjectProxyWithErrorHandler(
        [&](NSErrorPtr error) { finish("error " + std::to_string(error->code())); });
    proxy->invoke(xpctest::kEcho, {Any("hello")}, [&](AnyArray values) { finish("reply " + describe(values[0])); });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return !outcome.empty(); });
    say(outcome);
    return 0;
}

int hold(const std::string& service, bool privileged) {
    auto connection = NSXPCConnection::initWithMachServiceName(service, privileged ? NSXPCConnectionPrivileged : 0);
    connection->setRemoteObjectInterface(NSXPCInterface::interfaceWithProtocol(xpctest::testProtocol()));
    connection->resume();
    connection->remoteObjectProxy()->invoke(xpctest::kHold, {}, [](AnyArray) {});
    say("calling");
    for (;;) pause();
}

int rawCall(int fd);

// A connection to the service after one call made by hand, its outcome
// printed; none when the service did not admit it ("closed" printed).
UniqueFd connectAndCallOnce(const std::string& service) {
    UniqueFd socket = connectXPCSocket(machServiceSocketPath(service, true), nullptr);
    if (socket && !awaitXPCReady(socket.get(), 10000)) {
        say("closed");
        return UniqueFd();
    }
    if (socket) rawCall(socket.get());
    return socket;
}

int callAfterExec(const char* self, const std::string& service) {
    UniqueFd socket = connectAndCallOnce(service);
    if (!socket) return 0;
    // The descriptor survives the exec on purpose: the new program inherits
    // the connection.
    fcntl(socket.get(), F_SETFD, 0);
    std::string fd = std::to_string(socket.get());
    execl(self, self, "raw-call", fd.c_str(), static_cast<char*>(nullptr));
    return 1;
}

int callAfterUnshare(const std::string& service) {
    UniqueFd socket = connectAndCallOnce(service);
    if (!socket) return 0;
    if (unshare(CLONE_NEWUSER) != 0) {
        say("no namespace");
        return 0;
    }
    return rawCall(socket.get());
}

int rawCall(int fd) {
    auto frame = encodeXPCFrame({XPCMessage::Kind::call, 1, xpctest::kEcho, {Any("hello")}});
    if (!frame || !sendAllBytes(fd, frame->data(), frame->size())) {
        say("closed");
        return 0;
    }
    std::uint8_t header[kXPCFrameHeaderSize];
    if (!readAllBytes(fd, header, sizeof header)) {
        say("closed");
        return 0;
    }
    std::vector<std::uint8_t> body(xpcFrameLength(header));
    auto message = readAllBytes(fd, body.data(), body.size()) ? decodeXPCMessage(body) : std::nullopt;
    say(message && message->values.size() == 1 ? "reply " + describe(message->values[0]) : "closed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    if (mode == "serve") return serve(argv[2]);
    if (mode == "call") return call(argv[2], argc > 3 && std::strcmp(argv[3], "privileged") == 0);
    if (mode == "hold") return hold(argv[2], argc > 3 && std::strcmp(argv[3], "privileged") == 0);
    if (mode == "call-after-exec") return callAfterExec(argv[0], argv[2]);
    if (mode == "call-after-unshare") return callAfterUnshare(argv[2]);
    if (mode == "raw-call") return rawCall(std::atoi(argv[2]));
    return 2;
}
