// The hub's registry and deliveries over the distributed centre's delivery
// within this process (no bus is reachable here).

#include <gtest/gtest.h>

#include <unistd.h>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "HubTestSupport.h"
#include "Support/TestSupport.h"

namespace {

using hubtest::runMainUntil;
using UserInfo = ZrCFNotificationCenter::UserInfo;

// No bus for this process: the centre delivers to the process itself.
class NoBusEnvironment : public ::testing::Environment {
public:
    // Google Test runs this before the first test, so both addresses are in place before a test
    // posts anything. They name a socket path inside a new temporary directory where nothing
    // listens, so a connection attempt fails.
    void SetUp() override {
        std::string nowhere = "unix:path=" + dir_.path() + "/no-bus";
        system_ = std::make_unique<zrtest::ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", nowhere.c_str());
        session_ = std::make_unique<zrtest::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str());
    }

private:
    zrtest::TempDir dir_;
    // Members rather than locals of SetUp(), so the settings last while the tests run. They are
    // declared after dir_ and so are destroyed before the directory whose path they carry.
    std::unique_ptr<zrtest::ScopedEnv> system_, session_;
};
// The initialiser registers the environment before main() starts the tests. Google Test takes
// ownership of the object, so nothing here may delete it.
const auto* const kNoBus = ::testing::AddGlobalTestEnvironment(new NoBusEnvironment);

// Counts what the process-wide centre holds, not what one hub holds. Tests therefore compare it
// with the baseline instead of with fixed numbers.
std::size_t systemRegistrations() { return NSDistributedNotificationCenter::defaultCenter()->registrationCount(); }

class HubTest : public ::testing::Test {
protected:
    // The fixture's hub already exists here, but the test body has added no observer yet, so the
    // baseline excludes the names that the test registers.
    void SetUp() override {
        ASSERT_TRUE(kNoBus);
        baseline = systemRegistrations();
    }

    // A receive handler that records what it got, and on which queue.
    ZrCFNotificationCenter::ReceiveHandler recorder(const std::string& tag) {
        // The three vectors grow together, so index i in each belongs to the same call. onMain is
        // sticky: one call off the main queue leaves it false for the rest of the test.
        return [this, tag](const UserInfo& info, std::optional<uid_t> sender) {
            calls.push_back(tag);
            infos.push_back(info);
            senders.push_back(sender);
            onMain = onMain && DispatchQueue::main()->isCurrent();
        };
    }
    // Posts and serves the main run loop until `count` calls were made in all.
    bool postAndWait(const std::string& name, const UserInfo& info, std::size_t count) {
        // The count is the total since the test began, not the calls caused by this post. Waiting
        // ends as soon as the total is reached, so a surplus call may still be pending; tests that
        // must rule one out call settle() afterwards.
        hub->postCFNotification(name, info);
        return runMainUntil([&] { return calls.size() >= count; });
    }
    // Lets pending deliveries run: a marker posted last arrives last.
    void settle() {
        // Relies on deliveries arriving in the order of posting: once the marker has been seen,
        // whatever was posted before it has been handled too. The marker has its own name and
        // handler, so it adds nothing to calls.
        bool marked = false;
        auto marker = std::make_shared<NSObject>();
        hub->addObserver(marker, "hub.test.marker", [&](const UserInfo&, std::optional<uid_t>) { marked = true; });
        hub->postCFNotification("hub.test.marker");
        ASSERT_TRUE(runMainUntil([&] { return marked; }));
        // The handler refers to the local flag, so it has to be gone before this function returns.
        // Removing it also brings the registration count back to what it was.
        hub->removeObserver(marker.get(), std::string("hub.test.marker"));
    }

    // Built anew for each test and installed as the shared hub, which is where deliveries are
    // looked up.
    hubtest::ScopedSharedHub hub;
    std::size_t baseline = 0;
    std::vector<std::string> calls;
    std::vector<UserInfo> infos;
    std::vector<std::optional<uid_t>> senders;
    // Starts as true and so also reads true when no handler ran. It means something only once
    // calls is known to be non-empty.
    bool onMain = true;
};

TEST_F(HubTest, EmptyNameRegistersNothing) {
    auto observer = std::make_shared<NSObject>();
    hub->addObserver(observer, "", recorder("a"));
    // The lambda with three parameters selects the responder overload, so both ways of registering
    // are tried with the empty name.
    hub->addObserver(observer, "", [](const UserInfo&, const ZrCFNotificationCenter::Reply&, std::optional<uid_t>) {});
    EXPECT_TRUE(hub->observerDict().empty());
    EXPECT_EQ(systemRegistrations(), baseline);
}

TEST_F(HubTest, SameObserverTwiceKeepsOneRecordWithTheSecondHandler) {
    auto observer = std::make_shared<NSObject>();
    hub->addObserver(observer, "hub.test.twice", recorder("first"));
    // Same observer and same name: the record is replaced, not added, and the name keeps its
    // single registration with the system centre.
    hub->addObserver(observer, "hub.test.twice", recorder("second"));
    EXPECT_EQ(hub->observerDict()["hub.test.twice"].size(), 1u);
    EXPECT_EQ(systemRegistrations(), baseline + 1);

    ASSERT_TRUE(postAndWait("hub.test.twice", AnyDictionary{{"k", Any(1)}}, 1));
    // Waiting for one call would also succeed if the first handler were still registered and had
    // yet to run. Settling gives such a call time to show up before the list is compared.
    settle();
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
    EXPECT_EQ(infos[0], UserInfo(AnyDictionary{{"k", Any(1)}}));
    // Within one process the sender is the process itself, so its own effective user ID is
    // expected.
    EXPECT_EQ(senders[0], std::optional<uid_t>(::geteuid()));
}

TEST_F(HubTest, ObserversRunInRegistrationOrderOnTheMainQueue) {
    auto a = std::make_shared<NSObject>(), b = std::make_shared<NSObject>(), c = std::make_shared<NSObject>();
    hub->addObserver(a, "hub.test.order", recorder("a"));
    hub->addObserver(b, "hub.test.order", recorder("b"));
    hub->addObserver(c, "hub.test.order", recorder("c"));
    // Registrations with the system centre are counted per name: three observers of one name add
    // one, and the hub passes the delivery on to each of them.
    EXPECT_EQ(systemRegistrations(), baseline + 1);

    ASSERT_TRUE(postAndWait("hub.test.order", std::nullopt, 3));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(onMain);
    // Posting without user info must arrive as no value, which is different from an empty
    // dictionary.
    EXPECT_EQ(infos[0], std::nullopt);
}

TEST_F(HubTest, LaterRegistrationOfOneObserverReplacesEveryHandler) {
    auto observer = std::make_shared<NSObject>();
    int selectorCalls = 0;
    // The explicit Selector type picks that overload. The next registration uses the handler form,
    // which shows that replacement goes by observer and name, whatever kind of callback was
    // stored.
    hub->addObserver(observer, "hub.test.kind",
                     ZrCFNotificationCenter::Selector([&](const std::shared_ptr<NSObject>&, const UserInfo&) {
                         ++selectorCalls;
                     }));
    hub->addObserver(observer, "hub.test.kind", recorder("handler"));
    ASSERT_TRUE(postAndWait("hub.test.kind", std::nullopt, 1));
    // Leaves time for the replaced selector to run, if it were still registered, before its
    // counter is checked for 0.
    settle();
    EXPECT_EQ(selectorCalls, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"handler"});
}

TEST_F(HubTest, SelectorIsCalledOnItsObserverWithTheUserInfo) {
    auto observer = std::make_shared<NSObject>();
    std::shared_ptr<NSObject> calledOn;
    UserInfo got;
    hub->addObserver(observer, "hub.test.selector",
                     ZrCFNotificationCenter::Selector([&](const std::shared_ptr<NSObject>& self, const UserInfo& info) {
                         calledOn = self;
                         got = info;
                     }));
    hub->postCFNotification("hub.test.selector", AnyDictionary{{"path", Any("/tmp/x")}});
    // The handler stores the user info in the same call that sets calledOn, so both are ready when
    // the wait ends.
    ASSERT_TRUE(runMainUntil([&] { return calledOn != nullptr; }));
    EXPECT_EQ(calledOn, observer);
    EXPECT_EQ(got, UserInfo(AnyDictionary{{"path", Any("/tmp/x")}}));
}

TEST_F(HubTest, ResponderRepliesUnderTheCallbackName) {
    auto helper = std::make_shared<NSObject>(), client = std::make_shared<NSObject>();
    UserInfo request;
    std::optional<uid_t> requester;
    // A responder gets a reply function besides the user info and sender. What it passes to that
    // function is delivered under the request's name with "__Zr__callback" appended.
    hub->addObserver(helper, "hub.test.request",
                     [&](const UserInfo& info, const ZrCFNotificationCenter::Reply& reply, std::optional<uid_t> sender) {
                         request = info;
                         requester = sender;
                         reply(AnyDictionary{{"result", Any(true)}});
                     });
    // Someone listening for the reply name directly sees the same answer.
    hub->addObserver(std::make_shared<NSObject>(), "hub.test.request__Zr__callback", recorder("listener"));

    UserInfo answer;
    bool answered = false;
    // Posting with an observer and a handler also registers that pair under the reply name, as the
    // record count below confirms.
    hub->postCFNotification("hub.test.request", AnyDictionary{{"op", Any("clean")}}, client,
                            [&](const UserInfo& info, std::optional<uid_t>) {
                                answer = info;
                                answered = true;
                            });
    // One reply serves two observers, the listener and the client, so the wait covers both before
    // either result is read.
    ASSERT_TRUE(runMainUntil([&] { return answered && calls.size() == 1; }));
    EXPECT_EQ(request, UserInfo(AnyDictionary{{"op", Any("clean")}}));
    EXPECT_EQ(requester, std::optional<uid_t>(::geteuid()));
    EXPECT_EQ(answer, UserInfo(AnyDictionary{{"result", Any(true)}}));
    EXPECT_EQ(infos[0], answer);
    // The reply registration stays, and a second request replaces it.
    EXPECT_EQ(hub->observerDict()["hub.test.request__Zr__callback"].size(), 2u);
    // The client is already registered under the reply name, so its new handler takes the place of
    // the old one and the count stays at 2.
    hub->postCFNotification("hub.test.request", std::nullopt, client, recorder("second reply"));
    EXPECT_EQ(hub->observerDict()["hub.test.request__Zr__callback"].size(), 2u);
    // The first reply made one recorded call, by the listener. The second makes two, by the
    // listener and by the new client handler: 1 + 2 = 3.
    ASSERT_TRUE(runMainUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "second reply"), 1);
}

TEST_F(HubTest, SandboxedHubSendsNoUserInfoEitherWay) {
    // Must be set before the next hub is built. The fixture's hub was built earlier and still
    // reports false while the variable is set, so the answer is fixed at construction.
    zrtest::ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", "com.example.container");
    // Also becomes the shared hub, so the deliveries below are looked up in its registry and not
    // in the fixture's.
    hubtest::ScopedSharedHub sandboxed;
    ASSERT_TRUE(sandboxed->isSandbox());
    EXPECT_FALSE(hub->isSandbox());

    // Filled beforehand so that a handler that never ran can't be mistaken for one that received
    // no user info.
    UserInfo request = AnyDictionary{{"unset", Any(0)}};
    sandboxed->addObserver(std::make_shared<NSObject>(), "hub.test.sandbox",
                           [&](const UserInfo& info, const ZrCFNotificationCenter::Reply& reply, std::optional<uid_t>) {
                               request = info;
                               reply(AnyDictionary{{"answer", Any(1)}});
                           });
    UserInfo answer = AnyDictionary{{"unset", Any(0)}};
    bool answered = false;
    sandboxed->postCFNotification("hub.test.sandbox", AnyDictionary{{"secret", Any("x")}},
                                  std::make_shared<NSObject>(), [&](const UserInfo& info, std::optional<uid_t>) {
                                      answer = info;
                                      answered = true;
                                  });
    ASSERT_TRUE(runMainUntil([&] { return answered; }));
    // The request loses its dictionary on the way out and the reply on the way back, yet both
    // handlers are still called.
    EXPECT_EQ(request, std::nullopt);
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(HubTest, RemovingObserversUnregistersEmptiedNamesOnly) {
    auto a = std::make_shared<NSObject>(), b = std::make_shared<NSObject>();
    hub->addObserver(a, "hub.test.remove", recorder("a"));
    hub->addObserver(b, "hub.test.remove", recorder("b"));
    hub->removeObserver(a.get(), std::string("hub.test.remove"));
    // The name still has b, so its registration with the system centre has to stay.
    EXPECT_EQ(systemRegistrations(), baseline + 1);
    ASSERT_TRUE(postAndWait("hub.test.remove", std::nullopt, 1));
    settle();
    EXPECT_EQ(calls, std::vector<std::string>{"b"});

    // Removing the last observer drops both the name's entry and its system registration.
    hub->removeObserver(b.get(), std::string("hub.test.remove"));
    EXPECT_EQ(systemRegistrations(), baseline);
    EXPECT_EQ(hub->observerDict().count("hub.test.remove"), 0u);
    // A name that was never registered is ignored and leaves the count alone.
    hub->removeObserver(b.get(), std::string("hub.test.never"));
    EXPECT_EQ(systemRegistrations(), baseline);
}

TEST_F(HubTest, RemovingWithoutNameLeavesEveryName) {
    auto a = std::make_shared<NSObject>(), b = std::make_shared<NSObject>();
    hub->addObserver(a, "hub.test.one", recorder("a1"));
    hub->addObserver(a, "hub.test.two", recorder("a2"));
    hub->addObserver(b, "hub.test.two", recorder("b2"));
    EXPECT_EQ(systemRegistrations(), baseline + 2);
    // Without a name, the observer is taken out of each name it is in. The first name is emptied
    // and dropped, the second keeps b, so the registrations go from 2 to 1.
    hub->removeObserver(a.get());
    auto dict = hub->observerDict();
    EXPECT_EQ(dict.count("hub.test.one"), 0u);
    ASSERT_EQ(dict["hub.test.two"].size(), 1u);
    EXPECT_EQ(dict["hub.test.two"][0]->observer(), b);
    EXPECT_EQ(systemRegistrations(), baseline + 1);
}

TEST_F(HubTest, RecordsWithoutObserverAreSkippedAndSweptByRemoval) {
    auto a = std::make_shared<NSObject>();
    // A null observer is accepted by the call, but its handler must not run.
    hub->addObserver(nullptr, "hub.test.orphan", recorder("orphan"));
    hub->addObserver(a, "hub.test.orphan", recorder("a"));
    ASSERT_TRUE(postAndWait("hub.test.orphan", std::nullopt, 1));
    settle();
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    // Removing anyone of the name takes the orphan along.
    hub->removeObserver(std::make_shared<NSObject>().get(), std::string("hub.test.orphan"));
    // The object passed to the removal was never registered, so a has to be the one record left.
    EXPECT_EQ(hub->observerDict()["hub.test.orphan"].size(), 1u);
}

TEST_F(HubTest, RegisteredObjectsStayAliveUntilRemoved) {
    auto observer = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> watch = observer;
    hub->addObserver(observer, "hub.test.alive", recorder("x"));
    // Drops the test's own reference; only the hub can be keeping the object alive now.
    observer.reset();
    EXPECT_FALSE(watch.expired());
    // The locked pointer keeps the object valid during the call and is released at the end of the
    // statement. The next check therefore shows that the hub let go of its reference.
    hub->removeObserver(watch.lock().get(), std::string("hub.test.alive"));
    EXPECT_TRUE(watch.expired());
}

TEST_F(HubTest, RemoveAllAndTeardownUnregisterEveryName) {
    auto a = std::make_shared<NSObject>();
    hub->addObserver(a, "hub.test.all1", recorder("1"));
    hub->addObserver(a, "hub.test.all2", recorder("2"));
    EXPECT_EQ(systemRegistrations(), baseline + 2);
    hub->removeAllObservers();
    EXPECT_TRUE(hub->observerDict().empty());
    EXPECT_EQ(systemRegistrations(), baseline);

    {
        // Never made the shared hub, yet its name is counted: registering goes to the process-wide
        // centre either way. Leaving the block destroys the hub, which must take its registration
        // back.
        auto other = std::make_shared<ZrCFNotificationCenter>();
        other->addObserver(a, "hub.test.teardown", recorder("t"));
        EXPECT_EQ(systemRegistrations(), baseline + 1);
    }
    EXPECT_EQ(systemRegistrations(), baseline);
}

TEST_F(HubTest, DeliveriesGoToTheSharedHubsRegistry) {
    hubtest::ScopedSharedHub replacement;
    auto a = std::make_shared<NSObject>();
    // Registered on a hub that is no longer the shared one: the system
    // centre's callback looks the name up in the shared hub, which has none.
    hub->addObserver(a, "hub.test.elsewhere", recorder("old"));
    replacement->addObserver(a, "hub.test.marker2", recorder("marker"));
    // Posted before the marker, so by the time the marker's handler runs, this delivery has
    // already been looked up and dropped.
    hub->postCFNotification("hub.test.elsewhere");
    // Posted through the old hub but received by the replacement's observer: which hub posts makes
    // no difference to who receives.
    hub->postCFNotification("hub.test.marker2");
    ASSERT_TRUE(runMainUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"marker"});
}

TEST_F(HubTest, UserInfoThatIsNoDictionaryArrivesAsNone) {
    auto a = std::make_shared<NSObject>();
    hub->addObserver(a, "hub.test.shape", recorder("a"));
    // Calls the receiving function directly with an array, a string and an empty value. Each still
    // reaches the observer, but without user info, which gives 3 calls.
    for (const Any& info : {Any(AnyArray{Any(1)}), Any("text"), Any()})
        ZrCFNotificationCenter::receive(std::string("hub.test.shape"), info, 0);
    // Without a name there is no one to look up, so even a proper dictionary leads to no call and
    // the total stays at 3.
    ZrCFNotificationCenter::receive(std::nullopt, Any(AnyDictionary{}), 0);
    ASSERT_TRUE(runMainUntil([&] { return calls.size() == 3; }));
    settle();
    EXPECT_EQ(calls.size(), 3u);
    for (const auto& info : infos) EXPECT_EQ(info, std::nullopt);
    // User ID 0 is a real sender and must arrive as the value 0, not as a missing sender.
    EXPECT_EQ(senders[0], std::optional<uid_t>(0));
}

}  // namespace
