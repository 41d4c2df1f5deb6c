/*
 * Drives NSXPCConnection and NSXPCListener over real sockets, mostly with a helper process at the
 * other end. A test makes its calls through send, which routes the answer or the error code into a
 * Call, and then blocks on the outcome it expects. Two tests skip the client class and write raw
 * frames to a socket, so the wire format and the server's reaction to it are checked directly.
 * Where the listener runs in this process, InProcessService records who connected and when that
 * connection ended. Many tests finish with a plain addition, whose answer proves that the
 * connection or server still works.
 */
#include <sys/socket.h>

#include <cmath>

#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"
#include "XPCTestSupport.h"

namespace {

using namespace xpctest;

// The samples sit at edges where encoding could lose something: the largest unsigned 64-bit value
// does not fit a signed one, -1.0 is a whole number that must stay a double, and the data starts
// with a zero byte, so its length 3 is passed explicitly.
AnyArray everyKind() {
    return {Any(), Any(true), Any(false), Any(-5), Any(static_cast<unsigned long long>(UINT64_MAX)), Any(2.5),
            Any("text é 中"), Any(NSData::fromString(std::string("\0\1\2", 3))),
            Any(NSDate::dateWithTimeIntervalSinceReferenceDate(12.5)),
            Any(AnyArray{Any(1), Any("two")}), Any(AnyDictionary{{"key", Any(AnyArray{})}, {"n", Any(-1.0)}})};
}

// The callbacks in send hold a reference to this object, so it has to stay alive until one of the
// two outcomes has been set. Tests ensure that by waiting before it leaves scope.
struct Call {
    Outcome<AnyArray> reply;
    Outcome<long> error;
};

void send(const std::shared_ptr<NSXPCConnection>& connection, Call& call, const char* selector, AnyArray arguments) {
    // Only the code of the error is kept, since that is what the tests compare.
    auto proxy = connection->remoteObjectProxyWithErrorHandler([&call](NSErrorPtr error) { call.error.set(error->code()); });
    proxy->invoke(selector, std::move(arguments), [&call](AnyArray values) { call.reply.set(std::move(values)); });
}

TEST_F(XPCTest, EveryValueKindRoundTripsThroughAnotherProcess) {
    auto server = startServer();
    auto connection = client();
    connection->resume();
    for (const Any& value : everyKind()) {
        Call call;
        send(connection, call, kEcho, {value});
        auto reply = call.reply.wait();
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->size(), 1u);
        EXPECT_EQ((*reply)[0], value);
        // Kind is checked apart from equality, so a value that compares equal but comes back as
        // another kind still fails.
        EXPECT_EQ((*reply)[0].kind(), value.kind());
    }
    Call sum;
    send(connection, sum, kAdd, {Any(40), Any(2)});
    // A wait that ends without a value does not equal an array, so a missing reply fails here as
    // well.
    EXPECT_EQ(sum.reply.wait(), (AnyArray{Any(42)}));
    EXPECT_EQ(connection->processIdentifier(), server->pid());
    EXPECT_EQ(connection->effectiveUserIdentifier(), geteuid());
    connection->invalidate();
}

// All three calls share one connection. The closing 1 + 2 = 3 would not arrive if the double
// answer or the dropped block had shut it down.
TEST_F(XPCTest, AReplyBlockAnswersExactlyOnce) {
    auto server = startServer();
    auto connection = client();
    connection->resume();
    Call twice;
    send(connection, twice, kReplyTwice, {});
    EXPECT_EQ(twice.reply.wait(), (AnyArray{Any("first")}));
    // A dropped reply block tells the caller instead of leaving it waiting.
    Call never;
    send(connection, never, kNeverReply, {});
    EXPECT_EQ(never.error.wait(), NSXPCConnectionReplyInvalid);
    // Neither broke the connection.
    Call after;
    send(connection, after, kAdd, {Any(1), Any(2)});
    EXPECT_EQ(after.reply.wait(), (AnyArray{Any(3)}));
    connection->invalidate();
}

TEST_F(XPCTest, ACallThatDoesNotMatchTheInterfaceIsNotSent) {
    auto server = startServer();
    auto connection = client();
    connection->resume();
    // One case per kind of mismatch: an unknown selector, one argument where two are needed, text
    // in place of a number, and a bare NSObject, which is not among the kinds everyKind sends.
    struct Case {
        const char* selector;
        AnyArray arguments;
    } cases[] = {{"unknown:", {}}, {kAdd, {Any(1)}}, {kAdd, {Any("1"), Any(2)}}, {kEcho, {Any(NSObjectPtr(std::make_shared<NSObject>()))}}};
    for (auto& c : cases) {
        Call call;
        send(connection, call, c.selector, c.arguments);
        // The code is the same one a dead connection gives, so it alone does not show that the
        // connection survived; the 2 + 2 call below does. The next test shows a server closing on
        // such messages when they do reach it.
        EXPECT_EQ(call.error.wait(), NSXPCConnectionInvalid) << c.selector;
    }
    Call fine;
    send(connection, fine, kAdd, {Any(2), Any(2)});
    EXPECT_EQ(fine.reply.wait(), (AnyArray{Any(4)}));
    connection->invalidate();
}

// Bytes written straight to the service's socket, as a broken or hostile
// client would: the server drops that connection and serves the next.
TEST_F(XPCTest, MalformedTruncatedOversizeOrMistypedMessagesEndOnlyTheirConnection) {
    auto server = startServer();
    // The encoder does not check a message against the interface, which is what lets the cases
    // below build well-formed frames with wrong contents. The result is dereferenced unchecked, so
    // only encodable messages may be passed.
    auto frame = [](const XPCMessage& message) { return *encodeXPCFrame(message); };
    std::vector<std::uint8_t> truncated = frame({XPCMessage::Kind::call, 1, kEcho, {Any("hello")}});
    // The header still announces the full length, leaving the server waiting for three bytes that
    // never come.
    truncated.erase(truncated.end() - 3, truncated.end());
    // A call whose one argument has a tag no value has.
    std::string selector = kEcho;
    // Built by hand because the encoder has no way to emit an unknown tag. In order: four length
    // bytes filled in below, the kind, an eight-byte id of 1 with its low byte first, and the
    // selector's length in four bytes, also low byte first.
    std::vector<std::uint8_t> badTag = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(selector.size()), 0, 0, 0};
    badTag.insert(badTag.end(), selector.begin(), selector.end());
    // An argument count of 1, then the tag in question with nothing after it.
    badTag.insert(badTag.end(), {1, 0, 0, 0, 0x7f});
    // The length excludes the header and is stored high byte first, so the last of its four bytes
    // is enough while the body stays under 256. A 10-character selector gives 17 + 10 + 5 = 32
    // bytes, less the 4-byte header: 28.
    badTag[3] = static_cast<std::uint8_t>(badTag.size() - kXPCFrameHeaderSize);
    struct Case {
        const char* name;
        // The oversize entry is a bare header announcing 0x01000001 bytes, or 16,777,217. No body
        // follows and the socket stays open, so the server must refuse on the length alone.
        std::vector<std::uint8_t> bytes;
        // Set where the server can't tell that anything is wrong until the input ends.
        bool closeAfter;
    } cases[] = {
        {"oversize", {0x01, 0x00, 0x00, 0x01}, false},
        {"truncated", truncated, true},
        {"unknown tag", badTag, false},
        {"unknown selector", frame({XPCMessage::Kind::call, 1, "unknown:", {}}), false},
        {"wrong arity", frame({XPCMessage::Kind::call, 1, kAdd, {Any(1)}}), false},
        {"wrong type", frame({XPCMessage::Kind::call, 1, kAdd, {Any(1), Any("2")}}), false},
        {"reply nobody asked for", frame({XPCMessage::Kind::reply, 7, {}, {}}), false},
        {"one-way call with an id", frame({XPCMessage::Kind::call, 3, kNote, {Any("x")}}), false},
    };
    for (auto& c : cases) {
        UniqueFd socket = connectXPCSocket(socketPath(), nullptr);
        ASSERT_TRUE(socket) << c.name;
        // Whatever the server sends on accepting must be consumed first, or the one-byte read
        // below would return 1 instead of 0.
        ASSERT_TRUE(awaitXPCReady(socket.get(), 10000)) << c.name;
        ASSERT_TRUE(sendAllBytes(socket.get(), c.bytes.data(), c.bytes.size())) << c.name;
        // Closing just the write side gives the server its end of input while this end can still
        // watch for the server's close.
        if (c.closeAfter) shutdown(socket.get(), SHUT_WR);
        std::uint8_t byte;
        // Zero means an orderly close; a reply would give 1 and a socket error -1.
        EXPECT_EQ(recv(socket.get(), &byte, 1, 0), 0) << c.name << ": the server should close the connection";
    }
    auto connection = client();
    connection->resume();
    Call call;
    send(connection, call, kAdd, {Any(20), Any(22)});
    EXPECT_EQ(call.reply.wait(), (AnyArray{Any(42)}));
    connection->invalidate();
}

TEST_F(XPCTest, AListenerThatGoesAwayMidCallRunsTheErrorAndInterruptionHandlers) {
    auto server = startServer();
    auto connection = client();
    Outcome<bool> interrupted, invalidated;
    connection->setInterruptionHandler([&] { interrupted.set(true); });
    connection->setInvalidationHandler([&] { invalidated.set(true); });
    connection->resume();
    Call call;
    send(connection, call, kHold, {});
    // The helper prints this once it has the call, so the kill lands while the call is pending.
    // Killing earlier could lose the call before delivery and test something else.
    EXPECT_EQ(server->readLine(), "held");
    server->kill();
    // A call in flight reports an interruption, whereas one made after the connection has died,
    // like the late one below, reports an invalid connection.
    EXPECT_EQ(call.error.wait(), NSXPCConnectionInterrupted);
    EXPECT_TRUE(interrupted.wait().value_or(false));
    EXPECT_TRUE(invalidated.wait().value_or(false));
    EXPECT_FALSE(connection->isValid());
    // Later calls fail at once.
    Call late;
    send(connection, late, kAdd, {Any(1), Any(1)});
    EXPECT_EQ(late.error.wait(), NSXPCConnectionInvalid);
}

TEST_F(XPCTest, NoServiceMeansTheErrorHandlerRunsAndTheConnectionIsInvalid) {
    auto connection = client();
    Outcome<bool> invalidated;
    connection->setInvalidationHandler([&] { invalidated.set(true); });
    connection->resume();
    // No server was started, and resume itself reports nothing here. Waiting for the handler first
    // means the call below meets a connection already known to be invalid.
    EXPECT_TRUE(invalidated.wait().value_or(false));
    Call call;
    send(connection, call, kEcho, {Any(1)});
    EXPECT_EQ(call.error.wait(), NSXPCConnectionInvalid);
}

// The server side in this process; clients are other processes.
class InProcessService : public NSXPCListenerDelegate {
public:
    // Everything is set up before resume, so no call can arrive while the exported object or the
    // handler is still missing. The handler captures a plain this, so the delegate must outlive
    // the connection; tests keep it and wait for invalidated.
    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        connection->setExportedInterface(NSXPCInterface::interfaceWithProtocol(testProtocol()));
        connection->setExportedObject(service);
        connection->setInvalidationHandler([this] { invalidated.set(true); });
        connection->resume();
        accepted.set(connection->processIdentifier());
        return true;
    }
    // Shared with the test, which uses it to hold and release a call or to collect notes.
    std::shared_ptr<TestService> service = std::make_shared<TestService>();
    Outcome<pid_t> accepted;
    Outcome<bool> invalidated;
};

TEST_F(XPCTest, AClientKilledMidCallInvalidatesOnlyItsConnection) {
    auto delegate = std::make_shared<InProcessService>();
    auto listener = NSXPCListener::initWithMachServiceName(service_);
    listener->setDelegate(delegate);
    listener->resume();
    ASSERT_TRUE(listener->isListening());

    PeerProcess holder(ZR_XPC_TEST_PEER, {"hold", service_, domainArgument()});
    EXPECT_EQ(holder.readLine(), "calling");
    EXPECT_EQ(delegate->accepted.wait(), holder.pid());
    // The order matters: the method must be running before the client is killed, and the client
    // must be gone before release, or the reply could still be delivered.
    delegate->service->waitUntilHeld();
    holder.kill();
    delegate->service->release();  // its reply now has nobody to go to
    EXPECT_TRUE(delegate->invalidated.wait().value_or(false));

    // A fresh delegate is needed because the killed client has already set the first one's
    // outcomes. Swapping it on the running listener also shows that the listener outlived that
    // client.
    auto second = std::make_shared<InProcessService>();
    listener->setDelegate(second);
    PeerProcess caller(ZR_XPC_TEST_PEER, {"call", service_, domainArgument()});
    EXPECT_EQ(caller.readLine(), "reply hello");
    caller.wait();
    EXPECT_TRUE(second->invalidated.wait().value_or(false));
    listener->invalidate();
}

TEST_F(XPCTest, OneWayCallsArriveInOrderOnTheConnectionsQueue) {
    auto delegate = std::make_shared<InProcessService>();
    auto listener = NSXPCListener::initWithMachServiceName(service_);
    listener->setDelegate(delegate);
    listener->resume();
    auto connection = client();
    connection->resume();
    auto proxy = connection->remoteObjectProxy();
    // With no reply block there is no answer to wait for, so waitForNotes is the point where the
    // test catches up with all 50.
    for (int i = 0; i < 50; ++i) proxy->invoke(kNote, {Any(std::to_string(i))});
    auto notes = delegate->service->waitForNotes(50);
    ASSERT_EQ(notes.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(notes[static_cast<std::size_t>(i)], std::to_string(i));
    connection->invalidate();
    // The server's end sees the client go; its handler uses the delegate.
    EXPECT_TRUE(delegate->invalidated.wait().value_or(false));
    listener->invalidate();
}

TEST_F(XPCTest, AListenerTakesTheSocketSystemdPassesIn) {
    std::string path = dir_ / "activated.sock";
    UniqueFd socket = listenXPCSocket(path, 0600, nullptr);
    ASSERT_TRUE(socket);
    // The shell's own id is the one the program keeps through exec.
    PeerProcess server("/bin/sh",
                       {"-c", "LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" serve " + service_, ZR_XPC_TEST_PEER},
                       socket.get());
    EXPECT_EQ(server.readLine(), "ready");
    // It listens on the socket it was given, not on its own path.
    struct stat info;
    // A failing stat means that no socket file was made at the service's usual path.
    EXPECT_NE(stat(socketPath().c_str(), &info), 0);
    UniqueFd raw = connectXPCSocket(path, nullptr);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(awaitXPCReady(raw.get(), 10000));
    // The id 9 is arbitrary but must come back in the reply, which is how an answer is matched to
    // its call.
    auto frame = *encodeXPCFrame({XPCMessage::Kind::call, 9, kAdd, {Any(5), Any(6)}});
    ASSERT_TRUE(sendAllBytes(raw.get(), frame.data(), frame.size()));
    std::uint8_t header[kXPCFrameHeaderSize];
    ASSERT_TRUE(readAllBytes(raw.get(), header, sizeof header));
    // The stream has no message boundaries, so the header is read first and its length decides
    // exactly how many bytes make up the body.
    std::vector<std::uint8_t> body(xpcFrameLength(header));
    ASSERT_TRUE(readAllBytes(raw.get(), body.data(), body.size()));
    auto reply = decodeXPCMessage(body);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->id, 9u);
    EXPECT_EQ(reply->values, (AnyArray{Any(11)}));
}

}  // namespace
