// What peers may hold of a listener: connections close when their peer is
// not checked in time or nothing moves on them, caps close the oldest
// unchecked connection or turn the newcomer away, and running out of
// descriptors makes the listener rest instead of spin.

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Dispatch/Clock.h"
#include "ProcessUsage.h"
#include "XPC/XPCSocket.h"
#include "XPCTestSupport.h"

namespace xpctest {
namespace {

// Accepts everything `judge` accepts (everything, without one), holding
// each connection to `requirement` when one is set (this unsigned test
// program never satisfies it).
class CountingDelegate : public NSXPCListenerDelegate {
public:
    std::optional<std::string> requirement;
    std::shared_ptr<TestService> service = std::make_shared<TestService>();

    // Judges each newcomer from now on (on the listener's thread).
    void setJudge(std::function<bool()> judge) {
        std::lock_guard lock(mutex_);
        judge_ = std::move(judge);
    }

    bool listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                           const std::shared_ptr<NSXPCConnection>& connection) override {
        std::function<bool()> judge;
        {
            std::lock_guard lock(mutex_);
            judge = judge_;
        }
        if (judge && !judge()) return false;
        if (requirement) connection->setCodeSigningRequirement(*requirement);
        connection->setExportedInterface(NSXPCInterface::interfaceWithProtocol(testProtocol()));
        connection->setExportedObject(service);
        // Counted before it can serve a call: a test that has seen the
        // service handle one also sees the connection counted.
        {
            std::lock_guard lock(mutex_);
            ++accepted_;
            last_ = connection;
            changed_.notify_all();
        }
        connection->resume();
        return true;
    }
    // The connection accepted last, while it lives.
    std::shared_ptr<NSXPCConnection> last() {
        std::lock_guard lock(mutex_);
        return last_.lock();
    }
    // Waits (bounded) until `count` connections were offered in all.
    bool waitForAccepted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return accepted_ >= count; });
    }
    int accepted() {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int accepted_ = 0;
    // Held weakly: a connection's object holds its peer's descriptors.
    std::weak_ptr<NSXPCConnection> last_;
    std::function<bool()> judge_;
};

// True when the other end closed `fd` within `milliseconds`.
bool closedByPeer(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&entry, 1, milliseconds) <= 0) return false;
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// The process's descriptors, less the writer thread's watch, which the
// first connection that queues output opens for the rest of the process.
std::size_t openDescriptors() {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
        count += std::filesystem::read_symlink(entry.path(), ec) != "anon_inode:[eventpoll]";
    return count;
}

class ConnectionLimits : public XPCTest {
protected:
    void SetUp() override {
        XPCTest::SetUp();
        descriptors_ = openDescriptors();
    }
    // The connections' threads close their sockets on their own time; a
    // test that runs out of descriptors must not see them do it.
    void TearDown() override {
        if (listener_) listener_->invalidate();
        delegate_->service->release();
        for (int i = 0; i < 500 && openDescriptors() > descriptors_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        XPCTest::TearDown();
    }

    void listen(const XPCConnectionLimits& limits) {
        listener_ = NSXPCListener::initWithMachServiceName(service_);
        listener_->setDelegate(delegate_);
        listener_->setConnectionLimits(limits);
        listener_->resume();
        ASSERT_TRUE(listener_->isListening());
    }
    // A raw connection, once the listener has offered it to the delegate;
    // with `admitted`, also past the service's ready marker, as a client
    // reads it before it sends.
    UniqueFd connectAccepted(bool admitted = true) {
        int before = delegate_->accepted();
        UniqueFd fd = connectXPCSocket(socketPath(), nullptr);
        EXPECT_TRUE(fd && delegate_->waitForAccepted(before + 1));
        if (admitted) {
            EXPECT_TRUE(fd && awaitXPCReady(fd.get(), 10000));
        }
        return fd;
    }
    static XPCConnectionLimits noTimeouts() {
        XPCConnectionLimits limits;
        limits.uncheckedTimeout = 0;
        limits.idleTimeout = 0;
        return limits;
    }

    std::shared_ptr<CountingDelegate> delegate_ = std::make_shared<CountingDelegate>();
    std::shared_ptr<NSXPCListener> listener_;
    std::size_t descriptors_ = 0;
};

constexpr const char* kUnmetRequirement = "anchor apple generic and identifier \"com.Quarnix.Nobody\"";

TEST_F(ConnectionLimits, APeerThatFailsItsCheckIsCutOffAtOnceAndAPassedOneOutlivesTheLimit) {
    ScopedManualClock clock;
    XPCConnectionLimits limits = noTimeouts();
    limits.uncheckedTimeout = 5;
    listen(limits);
    // Judged as it is accepted: no time needs to pass.
    delegate_->requirement = kUnmetRequirement;
    UniqueFd unchecked = connectAccepted(false);
    EXPECT_TRUE(closedByPeer(unchecked.get(), 10000));
    // Without a requirement the delegate's word is the check.
    delegate_->requirement.reset();
    UniqueFd checked = connectAccepted();
    clock.advance(6);
    EXPECT_FALSE(closedByPeer(checked.get(), 200));
}

TEST_F(ConnectionLimits, AnIdleConnectionIsClosedUnlessACallOfItsPeerIsInFlight) {
    ScopedManualClock clock;
    XPCConnectionLimits limits = noTimeouts();
    limits.idleTimeout = 60;
    listen(limits);
    UniqueFd idle = connectAccepted();
    auto busy = client();
    Outcome<std::string> ended, replied;
    busy->setInvalidationHandler([&] { ended.set("invalidated"); });
    busy->resume();
    busy->remoteObjectProxyWithErrorHandler([&](NSErrorPtr) { replied.set("error"); })
        ->invoke(kHold, {}, [&](AnyArray) { replied.set("reply"); });
    delegate_->service->waitUntilHeld();

    clock.advance(61);
    EXPECT_TRUE(closedByPeer(idle.get(), 10000));
    EXPECT_TRUE(busy->isValid());
    // Once the call is answered, its connection idles like any other.
    delegate_->service->release();
    EXPECT_EQ(replied.wait(), "reply");
    clock.advance(30);
    EXPECT_TRUE(busy->isValid());
    clock.advance(61);
    EXPECT_EQ(ended.wait(), "invalidated");
}

TEST_F(ConnectionLimits, CapsCloseTheOldestUncheckedConnectionOrTurnTheNewcomerAway) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumConnectionsPerUser = 2;
    listen(limits);
    delegate_->requirement = kUnmetRequirement;
    UniqueFd a = connectAccepted(false);
    UniqueFd b = connectAccepted(false);
    UniqueFd c = connectAccepted(false);
    EXPECT_TRUE(closedByPeer(a.get(), 10000));
    delegate_->requirement.reset();
    UniqueFd d = connectAccepted();
    EXPECT_TRUE(closedByPeer(b.get(), 10000));
    UniqueFd e = connectAccepted();
    EXPECT_TRUE(closedByPeer(c.get(), 10000));
    for (int fd : {d.get(), e.get()}) EXPECT_FALSE(closedByPeer(fd, 100));

    // Both places taken by checked connections: the newcomer is turned away
    // before the delegate sees it, and they stay.
    int offered = delegate_->accepted();
    UniqueFd f = connectXPCSocket(socketPath(), nullptr);
    EXPECT_TRUE(closedByPeer(f.get(), 10000));
    for (int fd : {d.get(), e.get()}) EXPECT_FALSE(closedByPeer(fd, 100));

    EXPECT_EQ(delegate_->accepted(), offered);

    // The total cap, with room left for the user: the user who holds the
    // most (here the newcomer's own) gives up its oldest idle connection.
    limits.maximumConnectionsPerUser = 100;
    limits.maximumConnections = 2;
    listener_->setConnectionLimits(limits);
    UniqueFd g = connectAccepted();
    EXPECT_TRUE(closedByPeer(d.get(), 10000));
    for (int fd : {e.get(), g.get()}) EXPECT_FALSE(closedByPeer(fd, 100));
}

// At the total cap only an idle connection makes room: one whose peer waits
// for a reply is working, and stays.
TEST_F(ConnectionLimits, AFullTotalClosesAnIdleConnectionAndNeverABusyOne) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumConnections = 2;
    listen(limits);
    std::vector<std::shared_ptr<NSXPCConnection>> busy;
    std::vector<std::shared_ptr<Outcome<std::string>>> replies;
    // A client whose call the service holds, once the service holds it.
    auto holdOne = [&] {
        auto held = std::make_shared<Outcome<bool>>();
        delegate_->service->onHold = [held] { held->set(true); };
        busy.push_back(client());
        replies.push_back(std::make_shared<Outcome<std::string>>());
        busy.back()->resume();
        busy.back()
            ->remoteObjectProxyWithErrorHandler([reply = replies.back()](NSErrorPtr) { reply->set("error"); })
            ->invoke(kHold, {}, [reply = replies.back()](AnyArray) { reply->set("reply"); });
        EXPECT_EQ(held->wait(), true);
    };
    holdOne();
    UniqueFd idle = connectAccepted();
    UniqueFd newcomer = connectAccepted();
    EXPECT_TRUE(closedByPeer(idle.get(), 10000));
    // The newcomer idles now, and makes room for a second busy one.
    holdOne();
    EXPECT_TRUE(closedByPeer(newcomer.get(), 10000));
    // Two calls waiting: nobody makes room.
    int offered = delegate_->accepted();
    UniqueFd turnedAway = connectXPCSocket(socketPath(), nullptr);
    EXPECT_TRUE(closedByPeer(turnedAway.get(), 10000));
    EXPECT_EQ(delegate_->accepted(), offered);
    for (const auto& connection : busy) EXPECT_TRUE(connection->isValid());
    delegate_->service->release();
    for (const auto& reply : replies) EXPECT_EQ(reply->wait(), "reply");
}

// Room is made only for a newcomer that the delegate accepted: one it turns
// away takes nobody's place on its way out.
TEST_F(ConnectionLimits, ANewcomerTheDelegateTurnsAwayClosesNoConnection) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumConnections = 2;
    listen(limits);
    UniqueFd first = connectAccepted();
    UniqueFd second = connectAccepted();
    delegate_->setJudge([] { return false; });
    for (int i = 0; i < 2; ++i) {
        UniqueFd turnedAway = connectXPCSocket(socketPath(), nullptr);
        ASSERT_TRUE(turnedAway);
        EXPECT_FALSE(awaitXPCReady(turnedAway.get(), 10000));
    }
    for (int fd : {first.get(), second.get()}) EXPECT_FALSE(closedByPeer(fd, 100));
}

// A newcomer that the delegate accepted serves nothing until it has its
// place, however early the delegate resumed it: when the place is gone by
// then (the idle connection it would have taken got busy meanwhile), it is
// turned away unserved, and nobody is closed for it.
TEST_F(ConnectionLimits, ANewcomerServesOnlyOnceItHasItsPlace) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumConnections = 2;
    listen(limits);
    std::shared_ptr<NSXPCConnection> clients[] = {client(), client()};
    std::shared_ptr<Outcome<std::string>> replies[] = {std::make_shared<Outcome<std::string>>(),
                                                       std::make_shared<Outcome<std::string>>()};
    // Has `connection` make a call that the service holds.
    const auto callHold = [](const std::shared_ptr<NSXPCConnection>& connection,
                             const std::shared_ptr<Outcome<std::string>>& reply) {
        connection->remoteObjectProxyWithErrorHandler([reply](NSErrorPtr) { reply->set("error"); })
            ->invoke(kHold, {}, [reply](AnyArray) { reply->set("reply"); });
    };
    for (const auto& connection : clients) connection->resume();
    auto firstHeld = std::make_shared<Outcome<bool>>();
    delegate_->service->onHold = [firstHeld] { firstHeld->set(true); };
    callHold(clients[0], replies[0]);
    ASSERT_EQ(firstHeld->wait(), true);
    Outcome<std::string> echoed;
    clients[1]->remoteObjectProxy()->invoke(kEcho, {Any("hello")}, [&](AnyArray values) {
        echoed.set(values.size() == 1 && values[0].asString() ? *values[0].asString() : "");
    });
    ASSERT_EQ(echoed.wait(), "hello");

    // The second connection is idle when the newcomer comes, and busy by
    // the time the delegate has accepted it.
    auto secondHeld = std::make_shared<Outcome<bool>>();
    delegate_->service->onHold = [secondHeld] { secondHeld->set(true); };
    delegate_->setJudge([callHold, connection = clients[1], reply = replies[1], secondHeld] {
        callHold(connection, reply);
        return secondHeld->wait() == true;
    });
    UniqueFd newcomer = connectXPCSocket(socketPath(), nullptr);
    ASSERT_TRUE(newcomer);
    EXPECT_FALSE(awaitXPCReady(newcomer.get(), 30000));
    for (const auto& connection : clients) EXPECT_TRUE(connection->isValid());
    delegate_->service->release();
    for (const auto& reply : replies) EXPECT_EQ(reply->wait(), "reply");
    for (const auto& connection : clients) connection->invalidate();
}

// The caps for made-up users, on accepted connections that are never
// resumed: their peer (this process) counts as checked unless a
// requirement is set, and no call waits.
class ConnectionQuotaOfUsers : public ::testing::Test {
protected:
    std::shared_ptr<NSXPCConnection> connect(uid_t uid, bool checked = true) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
        UniqueFd ours(fds[0]);
        peers_.emplace_back(fds[1]);
        auto token = auditTokenOfPeer(ours.get());
        if (!token || !quota_->admit(uid)) return nullptr;
        auto connection = NSXPCConnection::acceptedConnection(std::move(ours), *token, "quota");
        if (!checked) connection->setCodeSigningRequirement(kUnmetRequirement);
        quota_->add(connection, uid);
        return connection;
    }
    // A connection the quota closed is invalidated (on another thread).
    static bool closed(const std::shared_ptr<NSXPCConnection>& connection) {
        for (int i = 0; i < 1000 && connection->isValid(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !connection->isValid();
    }

    static std::shared_ptr<XPCConnectionQuota> newQuota() {
        XPCConnectionLimits limits;
        limits.uncheckedTimeout = 0;
        limits.idleTimeout = 0;
        limits.maximumConnections = 6;
        limits.maximumConnectionsPerUser = 5;
        return std::make_shared<XPCConnectionQuota>(limits);
    }

    std::shared_ptr<XPCConnectionQuota> quota_ = newQuota();
    std::vector<UniqueFd> peers_;
};

constexpr uid_t kHeavy = 4242, kOther = 4343, kConsole = 1000;

TEST_F(ConnectionQuotaOfUsers, AFullTotalClosesTheOldestIdleConnectionOfTheUserWhoHoldsTheMost) {
    std::vector<std::shared_ptr<NSXPCConnection>> heavy, other;
    for (int i = 0; i < 4; ++i) heavy.push_back(connect(kHeavy));
    for (int i = 0; i < 2; ++i) other.push_back(connect(kOther));
    for (const auto& connection : heavy) ASSERT_TRUE(connection);
    for (const auto& connection : other) ASSERT_TRUE(connection);
    // Full: the console user's newcomer takes the place of the oldest of
    // the user who holds four.
    auto console = connect(kConsole);
    ASSERT_TRUE(console);
    EXPECT_TRUE(closed(heavy[0]));
    // Three against two: that user again.
    auto second = connect(kOther);
    ASSERT_TRUE(second);
    EXPECT_TRUE(closed(heavy[1]));
    // Three against two and one: the other user, whose oldest goes.
    auto third = connect(kHeavy);
    ASSERT_TRUE(third);
    EXPECT_TRUE(closed(other[0]));
    // The newcomer's own user holds the most: its own oldest goes.
    auto fourth = connect(kHeavy);
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(closed(heavy[2]));
    auto console2 = connect(kConsole);
    ASSERT_TRUE(console2);
    EXPECT_TRUE(closed(heavy[3]));
    // Two each: with a tie, the newcomer's own user gives up its oldest,
    // though others' are older.
    auto fifth = connect(kHeavy);
    ASSERT_TRUE(fifth);
    EXPECT_TRUE(closed(third));
    for (const auto& connection : {other[1], console, second, fourth, console2, fifth})
        EXPECT_TRUE(connection->isValid());
    for (const auto& connection : {other[1], console, second, fourth, console2, fifth}) connection->invalidate();
}

// At the total cap, what is closed is the newcomer's own user's or the
// heaviest user's, never another user's connection because its peer is
// still being checked: the newcomer's own unchecked connection first, then
// an unchecked one of the user who holds the most, then that user's oldest
// idle one. Out of descriptors, with no newcomer to judge, only the
// heaviest user's unchecked connection goes.
TEST_F(ConnectionQuotaOfUsers, AFullTotalClosesOnlyTheNewcomersOwnOrTheHeaviestUsersConnections) {
    struct Held {
        uid_t uid;
        bool checked;
    };
    struct Case {
        const char* name;
        std::vector<Held> held;
        std::optional<uid_t> newcomer;  // none: out of descriptors
        std::size_t closed;
    } cases[] = {
        {"another user's unchecked connection stays",
         {{kConsole, false}, {kHeavy, true}, {kHeavy, true}, {kHeavy, true}, {kHeavy, true}, {kOther, true}},
         kOther, 1},
        {"the newcomer's own unchecked connection goes first",
         {{kConsole, false}, {kHeavy, false}, {kHeavy, true}, {kHeavy, true}, {kHeavy, true}, {kOther, false}},
         kOther, 5},
        {"the heaviest user's unchecked connection goes before its idle ones",
         {{kConsole, false}, {kHeavy, true}, {kHeavy, false}, {kHeavy, true}, {kHeavy, true}, {kOther, true}},
         kOther, 2},
        {"out of descriptors",
         {{kConsole, false}, {kHeavy, true}, {kHeavy, false}, {kHeavy, true}, {kHeavy, true}, {kOther, true}},
         std::nullopt, 2},
    };
    for (const auto& c : cases) {
        quota_ = newQuota();
        std::vector<std::shared_ptr<NSXPCConnection>> held;
        for (const auto& place : c.held) {
            held.push_back(connect(place.uid, place.checked));
            ASSERT_TRUE(held.back()) << c.name;
        }
        if (c.newcomer) {
            auto newcomer = connect(*c.newcomer);
            ASSERT_TRUE(newcomer) << c.name;
            held.push_back(newcomer);
        } else {
            EXPECT_TRUE(quota_->closeOldestUnchecked()) << c.name;
        }
        EXPECT_TRUE(closed(held[c.closed])) << c.name;
        for (std::size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(held[i]->isValid(), i != c.closed) << c.name << ": " << i;
        for (const auto& connection : held) connection->invalidate();
    }
}

// The text of the next reply on `fd`, or empty.
std::string echoedOn(int fd) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) != 1) return {};
    XPCFrameReader reader(fd);
    std::span<const std::uint8_t> body;
    if (reader.next(kXPCDefaultMaximumMessageSize, body) != XPCFrameReader::Result::frame) return {};
    auto reply = decodeXPCMessage(body);
    return reply && reply->values.size() == 1 && reply->values[0].asString() ? *reply->values[0].asString() : "";
}

std::vector<std::uint8_t> echoCall() { return *encodeXPCFrame({XPCMessage::Kind::call, 1, kEcho, {Any("hello")}}); }

// Calls echo on `fd` by hand; the echoed text, or empty.
std::string echoOn(int fd) {
    if (!awaitXPCReady(fd, 10000)) return {};
    auto frame = echoCall();
    if (!sendAllBytes(fd, frame.data(), frame.size())) return {};
    return echoedOn(fd);
}

// A message counts from its first byte on: the connection it arrives on is
// not idle, and a newcomer at the total cap takes another one's place.
class ArrivingMessage : public ConnectionLimits, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ArrivingMessage, KeepsItsConnectionFromBeingClosedAsIdle) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumConnections = 2;
    listen(limits);
    UniqueFd arriving = connectAccepted();
    auto serving = delegate_->last();
    const auto frame = echoCall();
    const std::size_t sent = GetParam();
    ASSERT_TRUE(sendAllBytes(arriving.get(), frame.data(), sent));
    // Bounded: a connection that does not count the message never gets busy.
    for (int i = 0; i < 10000 && !serving->isAwaitingReply(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UniqueFd idle = connectAccepted();
    UniqueFd newcomer = connectAccepted();
    EXPECT_TRUE(closedByPeer(idle.get(), 10000));
    EXPECT_FALSE(closedByPeer(arriving.get(), 100));
    // The rest arrives, and the call is served.
    ASSERT_TRUE(sendAllBytes(arriving.get(), frame.data() + sent, frame.size() - sent));
    EXPECT_EQ(echoedOn(arriving.get()), "hello");
}

INSTANTIATE_TEST_SUITE_P(FirstByteOfTheHeaderOrPartOfTheBody, ArrivingMessage,
                         ::testing::Values(std::size_t{1}, kXPCFrameHeaderSize + 3));

// What an admitted connection holds of the process's descriptors, measured,
// is what the total's share of the open-file limit counts for it.
TEST_F(ConnectionLimits, AnAdmittedConnectionHoldsTheDescriptorsItIsCountedFor) {
    listen(noTimeouts());
    // The first also starts what the process keeps from then on.
    UniqueFd first = connectAccepted();
    constexpr std::size_t kConnections = 4;
    const std::size_t before = openDescriptors();
    std::vector<UniqueFd> peers;
    for (std::size_t i = 0; i < kConnections; ++i) peers.push_back(connectAccepted());
    // Each peer's own end is in this process too.
    EXPECT_EQ(openDescriptors() - before, kConnections * (kXPCDescriptorsPerConnection + 1));
}

TEST_F(ConnectionLimits, RunningOutOfDescriptorsRestsTheListenerInsteadOfSpinning) {
    listen(XPCConnectionLimits{});
    // One whole call first, on a connection kept open to the end: the
    // listener is then past its start, and the sanitizers have learnt the
    // types they check while they could still open what they need for it.
    UniqueFd first = connectAccepted(false);
    ASSERT_EQ(echoOn(first.get()), "hello");
    UniqueFd caller(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(caller);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    ThreadTimes threads(getpid());
    ASSERT_GT(threads.threads(), 1u);
    // Every descriptor taken, with the connection waiting to be accepted.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<UniqueFd> filler;
    for (int fd; (fd = dup(caller.get())) >= 0;) filler.emplace_back(fd);
    ASSERT_EQ(errno, EMFILE);
    ASSERT_EQ(connect(caller.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    threads.runnableSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double busy = threads.runnableSeconds();

    // Descriptors back: the waiting connection is served.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    filler.clear();
    EXPECT_LT(busy, 0.3) << "seconds wanting a processor in one second of running out";
    EXPECT_EQ(echoOn(caller.get()), "hello");
}

}  // namespace
}  // namespace xpctest

namespace xpctest {
namespace {

// Sends `bytes` as far as the other end takes them, giving up after
// `milliseconds` without progress; how many went.
std::size_t sendUntilStalled(int fd, const std::vector<std::uint8_t>& bytes, int milliseconds) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd entry{fd, POLLOUT, 0};
        if (poll(&entry, 1, milliseconds) <= 0 || (entry.revents & (POLLHUP | POLLERR))) break;
    }
    return sent;
}

// True when the other end ended the connection within `milliseconds`,
// however much it sent is still unread.
bool hungUp(int fd, int milliseconds) {
    pollfd entry{fd, POLLRDHUP, 0};
    return poll(&entry, 1, milliseconds) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::vector<std::uint8_t> echoCalls(int count) {
    std::vector<std::uint8_t> calls;
    for (int i = 1; i <= count; ++i) {
        auto frame = encodeXPCFrame({XPCMessage::Kind::call, static_cast<std::uint64_t>(i), kEcho, {Any("hello")}});
        calls.insert(calls.end(), frame->begin(), frame->end());
    }
    return calls;
}

TEST_F(ConnectionLimits, APeerThatNeverReadsStallsNeitherOthersNorItsOwnClosing) {
    ScopedManualClock clock;
    XPCConnectionLimits limits = noTimeouts();
    limits.idleTimeout = 60;
    listen(limits);
    // Far more replies than the sockets between them hold, none read.
    UniqueFd silent = connectAccepted();
    auto calls = echoCalls(1000);
    EXPECT_EQ(sendUntilStalled(silent.get(), calls, 5000), calls.size());
    // All taken in.
    int unread = 1;
    for (int wait = 0; wait < 10000 && ioctl(silent.get(), SIOCOUTQ, &unread) == 0 && unread > 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    UniqueFd other = connectAccepted(false);
    EXPECT_EQ(echoOn(other.get()), "hello");
    // Once nothing has moved on it for the idle limit (its last calls may
    // still be running at the first look), it is closed, and closing it
    // waits for nobody.
    bool closed = false;
    for (int look = 0; look < 10 && !closed; ++look) {
        clock.advance(61);
        closed = hungUp(silent.get(), 1000);
    }
    EXPECT_TRUE(closed);
    UniqueFd later = connectAccepted(false);
    EXPECT_EQ(echoOn(later.get()), "hello");
}

TEST_F(ConnectionLimits, APeerThatLeavesMoreUnreadThanItsQueueHoldsIsClosed) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumQueuedBytes = 16 * 1024;
    listen(limits);
    UniqueFd silent = connectAccepted();
    auto calls = echoCalls(20000);
    sendUntilStalled(silent.get(), calls, 5000);
    EXPECT_TRUE(hungUp(silent.get(), 10000));
    UniqueFd other = connectAccepted(false);
    EXPECT_EQ(echoOn(other.get()), "hello");
}

TEST_F(ConnectionLimits, UnfinishedMessagesOfOneUserStayUnderItsCeiling) {
    XPCConnectionLimits limits = noTimeouts();
    limits.maximumMessageSize = 64 * 1024;
    limits.maximumBufferedBytesPerUser = 256 * 1024;
    listen(limits);
    auto unfinished = [](std::uint32_t announced, std::size_t sent) {
        std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(announced >> 24),
                                           static_cast<std::uint8_t>(announced >> 16),
                                           static_cast<std::uint8_t>(announced >> 8), static_cast<std::uint8_t>(announced)};
        frame.resize(kXPCFrameHeaderSize + sent, 'x');
        return frame;
    };
    // Announcing more than the largest message: closed before its body is read.
    UniqueFd oversize = connectAccepted();
    auto beyond = unfinished(64 * 1024 + 1, 100);
    sendUntilStalled(oversize.get(), beyond, 5000);
    EXPECT_TRUE(hungUp(oversize.get(), 10000));

    // Each just under the largest: those that would take the user past the
    // ceiling are closed, the others keep what they sent.
    constexpr int kConnections = 8;
    std::vector<UniqueFd> holders;
    for (int i = 0; i < kConnections; ++i) {
        holders.push_back(connectAccepted());
        sendUntilStalled(holders.back().get(), unfinished(64 * 1024 - 1, 64 * 1024 - 2), 5000);
        // Taken in or refused before the next one starts.
        int unread = 1;
        for (int wait = 0; wait < 10000 && !hungUp(holders.back().get(), 0) &&
                           ioctl(holders.back().get(), SIOCOUTQ, &unread) == 0 && unread > 0;
             ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int closed = 0;
    for (const auto& fd : holders) closed += hungUp(fd.get(), 100);
    const int open = kConnections - closed;
    EXPECT_GE(open, 1);
    EXPECT_LE(open * 64 * 1024, 256 * 1024);
    // The one that would go beyond is closed, not the ones before it.
    EXPECT_FALSE(hungUp(holders.front().get(), 0));
}

// The manual clock as a peer sees it that moves it on the moment it has
// something to read: while the watched socket holds unread bytes, the time
// reads `lead` seconds later than it was advanced to. What the other end
// stamps after its bytes have left is stamped that much later.
class PeerPacedClock final : public Clock {
public:
    explicit PeerPacedClock(double lead) : lead_(lead) {}
    double monotonic() const override { return manual_.monotonic() + (unread() ? lead_ : 0); }
    double wallTime() const override { return manual_.wallTime(); }
    bool isManual() const override { return true; }
    void advance(double seconds) { manual_.advance(seconds); }
    void watch(int fd) { fd_ = fd; }

private:
    bool unread() const {
        int bytes = 0;
        int fd = fd_.load();
        return fd >= 0 && ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
    }
    ManualClock manual_;
    const double lead_;
    std::atomic<int> fd_{-1};
};

TEST_F(ConnectionLimits, AnAnsweredConnectionIdlesFromTheAnswerNotFromWhenItsPeerReadsIt) {
    auto clock = std::make_shared<PeerPacedClock>(30);
    Clock::install(clock);
    struct Restore {
        ~Restore() { Clock::install(nullptr); }
    } restore;
    XPCConnectionLimits limits = noTimeouts();
    limits.idleTimeout = 60;
    listen(limits);
    UniqueFd peer = connectAccepted();
    clock->watch(peer.get());
    auto call = encodeXPCFrame({XPCMessage::Kind::call, 1, kHold, {}});
    ASSERT_TRUE(call && sendAllBytes(peer.get(), call->data(), call->size()));
    delegate_->service->waitUntilHeld();
    clock->advance(61);

    // Answered 61 seconds in; the peer has the answer, and with it the
    // clock reads 91.
    delegate_->service->release();
    pollfd entry{peer.get(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1);
    // 60 seconds after the answer went out, whatever the peer's clock said
    // when it arrived.
    clock->advance(31);
    EXPECT_TRUE(hungUp(peer.get(), 10000));
}

}  // namespace
}  // namespace xpctest
