// The distributed notification centre and its Core Foundation calls, through
// a private bus and between two processes.

#include <chrono>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreFoundation/CFNotificationCenter.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "MainLoopWait.h"
#include "PrivateBus.h"

namespace {

// Posts notifications through a distributed centre and checks what reaches its observers, in this
// process and in a forked peer. Delivery is asynchronous: a test registers observers, posts, turns
// the main run loop with runMainUntil until an observer's log has the expected count, and only
// then asserts. Observers have to be registered before the peer starts or the post is made,
// because a notification isn't kept for late observers. The DistributedCenter fixture gives each
// test a private bus and a centre of its own, while the tests without it point both bus addresses
// at nothing or use the process-wide centre.
constexpr uid_t kNobody = 65534;
// Immediate delivery gets past suspension; posting to all sessions is what lets a process of
// another user hear it. Tests with a peer under kNobody depend on the second flag.
constexpr auto kAll = NSDistributedNotificationDeliverImmediately | NSDistributedNotificationPostToAllSessions;

using zrtest::runMainUntil;

// Notifications that arrived for one name.
struct Inbox {
    // In order of arrival. It is never cleared, so the counts that tests wait for are running
    // totals.
    std::vector<NSNotificationPtr> received;
    // Identifies the registration; its raw pointer is what removeObserver takes.
    std::shared_ptr<NSObject> token;
    // An absent name matches every name and an empty object every object. The callback captures
    // this, so an Inbox has to stay at one address while it is registered.
    Inbox(NSDistributedNotificationCenter& center, std::optional<std::string> name, Any object = {},
          NSNotificationSuspensionBehavior behavior = NSNotificationSuspensionBehaviorDeliverImmediately) {
        token = center.addObserverForName(std::move(name), object, behavior,
                                          [this](const NSNotificationPtr& n) { received.push_back(n); });
    }
    std::size_t size() const { return received.size(); }
};

// The peer process, optionally running as another user; asked to quit
// through `center` and reaped when the object goes.
class Peer {
public:
    Peer(std::shared_ptr<NSDistributedNotificationCenter> center, const std::string& mode,
         std::optional<uid_t> user = std::nullopt)
        : center_(std::move(center)) {
        // If fork fails, pid_ stays at -1 and the destructor has nothing to stop; the test then
        // fails while waiting for PeerReady.
        pid_ = ::fork();
        if (pid_ == 0) {
            // Groups go first and the user id last, because after setuid the process no longer has
            // the right to change its groups. The user's number serves as the group id too. _exit
            // skips the exit handlers and stdio buffers copied from the test process.
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0)) ::_exit(126);
            // execv returns only on failure, so status 127 means the peer program didn't start,
            // while 126 means the change of user failed.
            const char* argv[] = {ZR_NOTIFICATION_PEER, mode.c_str(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
    }
    // The post has to come before the reaping, since the peer runs its loop until "Quit" arrives.
    // It goes to all sessions so that a peer under another user hears it. Tests declare the Peer
    // after their inboxes, so it is stopped first, with the fixture's bus still up.
    ~Peer() {
        if (pid_ <= 0) return;
        center_->postNotificationName("Quit", {}, {}, kAll);
        zrtest::reapChild(pid_);
    }
    pid_t pid() const { return pid_; }

private:
    std::shared_ptr<NSDistributedNotificationCenter> center_;
    pid_t pid_ = -1;
};

class DistributedCenter : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a bus.
    void SetUp() override { ASSERT_TRUE(bus_.running()) << bus_.error(); }
    // Declared before center_, so the bus is built first and outlives the centre.
    zrtest::PrivateBus bus_;
    std::shared_ptr<NSDistributedNotificationCenter> center_ = std::make_shared<NSDistributedNotificationCenter>();
};

TEST_F(DistributedCenter, TwoProcessesExchangeNotificationsWithTheSendersUID) {
    Inbox ready(*center_, std::string("PeerReady"));
    Inbox pongs(*center_, std::string("Pong"));
    Inbox ownPings(*center_, std::string("Ping"));
    Peer peer(center_, "echo");
    // The peer registers its "Ping" observer before it posts "PeerReady", so a ping sent after
    // this wait can't be missed.
    ASSERT_TRUE(runMainUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(center_->transport(), NSDistributedNotificationCenter::Transport::systemBus);
    // This peer was started without a user, so it runs under the same id as the test.
    EXPECT_EQ(ready.received[0]->senderUID(), std::optional<uid_t>(geteuid()));
    EXPECT_EQ(ready.received[0]->object(), Any("echo"));

    // The payload crosses the bus twice, out as user info and back nested under "payload". Mixed
    // list elements, a non-ASCII key and raw data all have to survive both trips.
    const Any::Dictionary payload{{"n", 7}, {"list", Any::Array{"a", 2.5, true}}, {"文件", NSData::fromString("x")}};
    center_->postNotificationName("Ping", Any("token-1"), Any(payload), kAll);
    ASSERT_TRUE(runMainUntil([&] { return pongs.size() == 1; }));
    const auto& pong = pongs.received[0];
    EXPECT_EQ(pong->object(), Any("token-1"));
    EXPECT_EQ(pong->userInfo()["payload"], Any(payload));
    // The peer sends ids as long long, so the expected value is cast to match.
    EXPECT_EQ(pong->userInfo()["pingSenderUID"], Any(static_cast<long long>(geteuid())));
    EXPECT_EQ(pong->senderUID(), std::optional<uid_t>(geteuid()));
    // The poster hears its own post, like everyone else.
    ASSERT_TRUE(runMainUntil([&] { return ownPings.size() == 1; }));
    EXPECT_EQ(ownPings.received[0]->object(), Any("token-1"));
}

TEST_F(DistributedCenter, AnotherUsersProcessIsToldApartByTheBus) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    Inbox ready(*center_, std::string("PeerReady"));
    Inbox pongs(*center_, std::string("Pong"));
    Peer peer(center_, "echo", kNobody);
    ASSERT_TRUE(runMainUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(ready.received[0]->senderUID(), std::optional<uid_t>(kNobody));

    // Only the post to all sessions reaches a process of another user; the
    // two come from one sender, so they arrive in order.
    center_->postNotificationName("Ping", Any("own user only"), {}, NSDistributedNotificationDeliverImmediately);
    // The second ping proves the absence of the first: had "own user only" reached the peer, its
    // pong would have come first and received[0] would carry that object.
    center_->postNotificationName("Ping", Any("everyone"), {}, kAll);
    ASSERT_TRUE(runMainUntil([&] { return pongs.size() == 1; }));
    const auto& pong = pongs.received[0];
    EXPECT_EQ(pong->object(), Any("everyone"));
    EXPECT_EQ(pong->senderUID(), std::optional<uid_t>(kNobody));
    EXPECT_EQ(pong->userInfo()["peerUID"], Any(static_cast<long long>(kNobody)));
    // The test is skipped unless it runs as user 0, so that is the id the bus reports for the
    // ping.
    EXPECT_EQ(pong->userInfo()["pingSenderUID"], Any(0LL));
    // The ping had no user info, so the peer left "payload" out of its reply, and looking up the
    // missing key gives null.
    EXPECT_TRUE(pong->userInfo()["payload"].isNull());
}

TEST_F(DistributedCenter, PostsForItsOwnUserStayWithThatUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    Inbox scoped(*center_, std::string("Scoped"));
    Inbox broadcast(*center_, std::string("Broadcast"));
    Peer peer(center_, "scoped", kNobody);
    // The peer posts "Scoped" before "Broadcast". Once the later one is here, the earlier one
    // would have been too, so the zero below is a real result and not just an early look.
    ASSERT_TRUE(runMainUntil([&] { return broadcast.size() == 1; }));
    EXPECT_EQ(scoped.size(), 0u);
    EXPECT_EQ(broadcast.received[0]->senderUID(), std::optional<uid_t>(kNobody));
}

TEST_F(DistributedCenter, ObserversFilterByNameAndTextObject) {
    Inbox byName(*center_, std::string("A"));
    // No name, so it takes "A" and "B" alike as long as the object is "x".
    Inbox byObject(*center_, std::nullopt, Any("x"));
    Inbox both(*center_, std::string("A"), Any("x"));
    Inbox any(*center_, std::nullopt);
    center_->postNotificationName("A", Any("x"), {}, true);
    center_->postNotificationName("A", Any("y"), {}, true);
    center_->postNotificationName("B", Any("x"), {}, true);
    center_->postNotificationName("A", {}, {}, true);
    // Objects other than texts are not sent.
    center_->postNotificationName("A", Any(std::make_shared<NSObject>()), {}, true);
    // The unfiltered inbox sees all five posts and so tells when the others are complete: name "A"
    // matches four, object "x" matches A/x and B/x, and both together match A/x alone.
    ASSERT_TRUE(runMainUntil([&] { return any.size() == 5; }));
    EXPECT_EQ(byName.size(), 4u);
    EXPECT_EQ(byObject.size(), 2u);
    EXPECT_EQ(both.size(), 1u);
    // The fifth post carried an NSObject: the notification still arrives, with a null object.
    EXPECT_TRUE(any.received[4]->object().isNull());

    // Only this registration ends. The next A/x post takes any from 5 to 6 and both from 1 to 2,
    // while byName stays at 4.
    center_->removeObserver(byName.token.get());
    center_->postNotificationName("A", Any("x"), {}, true);
    ASSERT_TRUE(runMainUntil([&] { return any.size() == 6; }));
    EXPECT_EQ(byName.size(), 4u);
    EXPECT_EQ(both.size(), 2u);
}

TEST_F(DistributedCenter, SelectorObserversAreHeldWeakly) {
    struct Observer : NSObject {
        int calls = 0;
    };
    auto observer = std::make_shared<Observer>();
    center_->addObserver(
        observer, [](const std::shared_ptr<NSObject>& o, const NSNotificationPtr&) { static_cast<Observer&>(*o).calls++; },
        std::string("Sel"), {}, NSNotificationSuspensionBehaviorDeliverImmediately);
    // Observes the same name, so its count tells when a post has been delivered, even once the
    // selector observer is gone.
    Inbox sentinel(*center_, std::string("Sel"));
    center_->postNotificationName("Sel", {}, {}, true);
    ASSERT_TRUE(runMainUntil([&] { return sentinel.size() == 1; }));
    EXPECT_EQ(observer->calls, 1);
    std::weak_ptr<Observer> weak = observer;
    observer.reset();
    // The test held the only strong reference, so the centre keeps none. The post that follows has
    // to pass over the dead observer without calling it.
    EXPECT_TRUE(weak.expired());
    center_->postNotificationName("Sel", {}, {}, true);
    ASSERT_TRUE(runMainUntil([&] { return sentinel.size() == 2; }));
}

TEST(DistributedCenterWithoutBus, DeliversToThisProcessOnLaterTurns) {
    zrtest::TempDir dir;
    // Both addresses have to be replaced before the centre is created, otherwise it could find a
    // real bus and not fall back to in-process delivery.
    zrtest::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    zrtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    auto center = std::make_shared<NSDistributedNotificationCenter>();
    Inbox inbox(*center, std::string("Local"));
    EXPECT_EQ(center->transport(), NSDistributedNotificationCenter::Transport::inProcess);
    center->postNotificationName("Local", Any("o"), Any(Any::Dictionary{{"k", 1}}), false);
    EXPECT_EQ(inbox.size(), 0u);  // never inside the post
    ASSERT_TRUE(runMainUntil([&] { return inbox.size() == 1; }));
    EXPECT_EQ(inbox.received[0]->object(), Any("o"));
    EXPECT_EQ(inbox.received[0]->userInfo(), Any(Any::Dictionary{{"k", 1}}));
    // Without a bus to ask, the sender is still known: it is this process.
    EXPECT_EQ(inbox.received[0]->senderUID(), std::optional<uid_t>(geteuid()));
}

TEST(DistributedCenterSuspension, EachBehaviourWhileSuspended) {
    zrtest::TempDir dir;
    zrtest::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    zrtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    auto center = std::make_shared<NSDistributedNotificationCenter>();
    // Five observers of one name that differ only in suspension behaviour, so the same posts show
    // each behaviour side by side.
    Inbox drop(*center, std::string("S"), {}, NSNotificationSuspensionBehaviorDrop);
    Inbox coalesce(*center, std::string("S"), {}, NSNotificationSuspensionBehaviorCoalesce);
    Inbox hold(*center, std::string("S"), {}, NSNotificationSuspensionBehaviorHold);
    Inbox immediate(*center, std::string("S"), {}, NSNotificationSuspensionBehaviorDeliverImmediately);
    auto removed = std::make_unique<Inbox>(*center, std::string("S"), Any(), NSNotificationSuspensionBehaviorHold);

    center->setSuspended(true);
    // The last argument is false, so the posts don't override suspension and each observer's own
    // behaviour decides.
    center->postNotificationName("S", Any("o"), Any(Any::Dictionary{{"i", 1}}), false);
    center->postNotificationName("S", Any("o"), Any(Any::Dictionary{{"i", 2}}), false);
    center->postNotificationName("S", Any("p"), {}, false);
    ASSERT_TRUE(runMainUntil([&] { return immediate.size() == 3; }));
    // The counts are unsigned, so a sum of zero means each one is zero.
    EXPECT_EQ(drop.size() + coalesce.size() + hold.size() + removed->size(), 0u);
    // Removed while three notifications are held for it; resuming must not deliver them.
    center->removeObserver(removed->token.get());
    auto removedCount = removed->size();

    // Resuming delivers what was kept before the call returns, which is why the counts below are
    // checked without turning the run loop.
    center->setSuspended(false);
    EXPECT_EQ(drop.size(), 0u);
    // For object "o" the post with i=2 replaces i=1, and "p" is kept separately, which makes two,
    // in the order o, p.
    ASSERT_EQ(coalesce.size(), 2u);  // the latest per name and object
    EXPECT_EQ(coalesce.received[0]->userInfo()["i"], Any(2));
    EXPECT_EQ(coalesce.received[1]->object(), Any("p"));
    // Hold keeps every post in order, so the first is the i=1 that coalescing lost.
    ASSERT_EQ(hold.size(), 3u);
    EXPECT_EQ(hold.received[0]->userInfo()["i"], Any(1));
    EXPECT_EQ(removed->size(), removedCount);

    // Posted to be delivered immediately, it reaches everyone while suspended.
    center->setSuspended(true);
    center->postNotificationName("S", {}, {}, true);
    ASSERT_TRUE(runMainUntil([&] { return immediate.size() == 4; }));
    // Each total grows by one from its earlier value: drop 0 to 1, coalesce 2 to 3, hold 3 to 4.
    EXPECT_EQ(drop.size(), 1u);
    EXPECT_EQ(coalesce.size(), 3u);
    EXPECT_EQ(hold.size(), 4u);
}

// What a CF callback saw.
struct Seen {
    // Name, object and user info are stored by value, so they can be checked after the callback
    // has returned.
    std::string name;
    CFStringRef object;
    CFDictionaryRef userInfo;
    std::optional<uid_t> sender;
};
using SeenLog = std::vector<Seen>;

void record(CFNotificationCenterRef, void* observer, const CFNotificationName& name, const CFStringRef& object,
            const CFDictionaryRef& userInfo) {
    // The observer pointer is the one given at registration, so each registration that uses this
    // callback must pass a SeenLog. The sender has to be read here, as it is only available during
    // the callback.
    static_cast<SeenLog*>(observer)->push_back(Seen{name.string(), object, userInfo, CFNotificationCenterCurrentSenderUID()});
}

TEST_F(DistributedCenter, CoreFoundationCallsRegisterPostAndRemove) {
    CFNotificationCenter cf(center_);
    CFNotificationCenterRef ref = &cf;
    SeenLog a, b, sentinel;
    // One observer pointer is registered under two names, so that removal by name and removal of
    // everything can be told apart later.
    CFNotificationCenterAddObserver(ref, &a, record, "N", nullptr, CFNotificationSuspensionBehaviorDeliverImmediately);
    CFNotificationCenterAddObserver(ref, &a, record, "M", nullptr, CFNotificationSuspensionBehaviorDeliverImmediately);
    CFNotificationCenterAddObserver(ref, &b, record, "N", "only", CFNotificationSuspensionBehaviorDeliverImmediately);
    CFNotificationCenterAddObserver(ref, &sentinel, record, "Sentinel", nullptr,
                                    CFNotificationSuspensionBehaviorDeliverImmediately);
    // Posts "Sentinel" behind the posts under test and waits for it. Posts from one sender arrive
    // in order, so the earlier ones have been delivered by then. The count is a running total: 1,
    // 2, 3.
    auto sync = [&](std::size_t count) {
        CFNotificationCenterPostNotification(ref, "Sentinel", nullptr, {}, true);
        return runMainUntil([&] { return sentinel.size() == count; });
    };

    const Any info(Any::Dictionary{{"reply", "removed"}, {"success", true}});
    CFNotificationCenterPostNotificationWithOptions(ref, "N", "only", info,
                                                    kCFNotificationDeliverImmediately | kCFNotificationPostToAllSessions);
    CFNotificationCenterPostNotification(ref, "N", "other", {}, true);
    ASSERT_TRUE(sync(1));
    // Log a takes any object and sees both posts; b asked for "only" and sees just the first.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].name, "N");
    EXPECT_EQ(a[0].object, CFStringRef("only"));
    EXPECT_EQ(a[0].userInfo, info);
    EXPECT_EQ(a[0].sender, std::optional<uid_t>(geteuid()));
    EXPECT_TRUE(a[1].userInfo.isNull());
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].object, CFStringRef("only"));
    EXPECT_FALSE(CFNotificationCenterCurrentSenderUID());  // only inside a callback

    // Ends a's registration for "N" but not for "M": a goes from 2 to 3 through "M" alone, and b
    // still gets N/only.
    CFNotificationCenterRemoveObserver(ref, &a, "N", nullptr);
    CFNotificationCenterPostNotification(ref, "N", "only", {}, true);
    CFNotificationCenterPostNotification(ref, "M", nullptr, {}, true);
    ASSERT_TRUE(sync(2));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.back().name, "M");
    EXPECT_EQ(b.size(), 2u);

    CFNotificationCenterRemoveEveryObserver(ref, &a);
    CFNotificationCenterPostNotification(ref, "M", nullptr, {}, true);
    CFNotificationCenterPostNotification(ref, "N", nullptr, {}, true);
    ASSERT_TRUE(sync(3));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(b.size(), 2u);  // object "only" wanted, none sent
}

TEST(CFNotificationCenter, DistributedCenterIsOneForTheProcess) {
    EXPECT_EQ(CFNotificationCenterGetDistributedCenter(), CFNotificationCenterGetDistributedCenter());
    EXPECT_EQ(CFNotificationCenterGetDistributedCenter()->underlyingCenter(),
              NSDistributedNotificationCenter::defaultCenter());
    // A null name or object never crashes, whatever the caller passes.
    const char* none = nullptr;
    // A typed null pointer and a bare nullptr can select different constructors, so both are
    // tried.
    EXPECT_TRUE(CFStringRef(none).isNull());
    EXPECT_TRUE(CFStringRef(nullptr).isNull());
    EXPECT_EQ(CFStringRef("x").string(), "x");
}

}  // namespace
