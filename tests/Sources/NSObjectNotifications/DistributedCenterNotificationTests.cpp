// The distributed centre's helpers over a private bus, and how the three
// centres' registrations stay apart.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSWorkspace.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "MainLoopWait.h"
#include "NSObject/Notifications.h"
#include "PrivateBus.h"

namespace {

using zrtest::runMainUntil;

// Records what one handler got.
struct Inbox {
    // Holding the shared pointers lets a test inspect the notifications long after their delivery.
    std::vector<NSNotificationPtr> got;
    // The closure points back at this Inbox, which must neither move nor die while a registration
    // still uses the handler.
    zr::NotificationHandler handler() {
        return [this](const NSNotificationPtr& n) { got.push_back(n); };
    }
    std::size_t size() const { return got.size(); }
};

// Gives each test a running bus and a way to wait for it. Distributed notifications arrive through
// the main loop some time after the post, so a test posts, calls flush() and only then looks at
// its inboxes. Without the flush, an empty inbox would prove nothing.
class DistributedCenterNotificationTests : public ::testing::Test {
protected:
    // The process's centre picks its bus once, so one bus serves the suite.
    static void SetUpTestSuite() {
        // Made before the bus exists, so that it does not hold on to it.
        NSWorkspace::sharedWorkspace();
        bus = new zrtest::PrivateBus();
    }
    // Runs once after the last test of the suite, and is the only place that frees the bus.
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a bus. TearDown still runs then, and its removal finds nothing registered.
        ASSERT_TRUE(bus->running()) << bus->error();
        zr::addDistributedNotification(sentinelObserver, "ZrHelperSentinel", std::nullopt, sentinel.handler());
    }
    // The sentinel inbox dies with the fixture object, so its registration has to end here first.
    void TearDown() override { zr::removeAllDistributedNotifications(sentinelObserver); }

    // Everything posted before returns has been delivered: the sentinel
    // comes from the same sender, after it.
    bool flush() {
        // Counted before the post, so that sentinels of earlier flushes do not end the wait. In a
        // test that flushes twice, the second call starts from 1 and waits for 2. Callers assert
        // the result, as the counts mean nothing if the sentinel never came.
        std::size_t seen = sentinel.size();
        zr::postDistributedNotification(sentinelObserver, "ZrHelperSentinel");
        return runMainUntil([&] { return sentinel.size() > seen; });
    }

    // Static because the framework builds a new fixture object for each test, while the bus has to
    // last for them all. The sentinel members below are new each time.
    static zrtest::PrivateBus* bus;
    std::shared_ptr<NSObject> sentinelObserver = std::make_shared<NSObject>();
    Inbox sentinel;
};

zrtest::PrivateBus* DistributedCenterNotificationTests::bus = nullptr;

TEST_F(DistributedCenterNotificationTests, PostCarriesTheTextObjectAndUserInfo) {
    auto observer = std::make_shared<NSObject>();
    Inbox inbox;
    zr::addDistributedNotification(observer, "ZrHelperPayload", std::nullopt, inbox.handler());
    zr::postDistributedNotification(observer, "ZrHelperPayload", std::string("token"),
                                    AnyDictionary{{"level", Any(42)}});
    zr::postDistributedNotification(observer, "ZrHelperPayload");
    ASSERT_TRUE(flush());
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox.got[0]->object(), Any("token"));
    EXPECT_EQ(inbox.got[0]->userInfo()["level"], Any(42));
    // Without an object the poster is not sent: none goes out.
    EXPECT_TRUE(inbox.got[1]->object().isNull());
    // Makes sure that the results above came over the bus and not by another route.
    EXPECT_EQ(NSDistributedNotificationCenter::defaultCenter()->transport(),
              NSDistributedNotificationCenter::Transport::systemBus);
    zr::removeAllDistributedNotifications(observer);
}

TEST_F(DistributedCenterNotificationTests, RegistrationsFilterByTextObject) {
    auto observer = std::make_shared<NSObject>();
    Inbox inbox;
    zr::addDistributedNotification(observer, "ZrHelperFilter", std::string("x"), inbox.handler());
    // Of the four posts, only the one with "x" passes the filter. The empty text and the absent
    // object, posted last, do not count as a match for it.
    for (const char* object : {"y", "x", ""}) zr::postDistributedNotification(observer, "ZrHelperFilter", std::string(object));
    zr::postDistributedNotification(observer, "ZrHelperFilter");
    ASSERT_TRUE(flush());
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox.got[0]->object(), Any("x"));
    zr::removeAllDistributedNotifications(observer);
}

TEST_F(DistributedCenterNotificationTests, TwiceRegisteredRunsTheLatestHandlerTwice) {
    auto observer = std::make_shared<NSObject>();
    Inbox first, second;
    zr::addDistributedNotification(observer, "ZrHelperTwice", std::nullopt, first.handler());
    zr::addDistributedNotification(observer, "ZrHelperTwice", std::nullopt, second.handler());
    zr::postDistributedNotification(observer, "ZrHelperTwice");
    ASSERT_TRUE(flush());
    // As with the default centre, both deliveries run the handler registered last: none for the
    // first inbox, two for the second.
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.size(), 2u);
    zr::removeDistributedNotification(observer, "ZrHelperTwice");
    zr::postDistributedNotification(observer, "ZrHelperTwice");
    ASSERT_TRUE(flush());
    // Still 2 after a completed flush, so the single removal by name ended both registrations.
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(DistributedCenterNotificationTests, RegistrationsTakeNotificationsWhileTheCentreIsSuspended) {
    auto center = NSDistributedNotificationCenter::defaultCenter();
    auto observer = std::make_shared<NSObject>();
    Inbox inbox;
    zr::addDistributedNotification(observer, "ZrHelperSuspended", std::nullopt, inbox.handler());
    center->setSuspended(true);
    zr::postDistributedNotification(observer, "ZrHelperSuspended");
    // The sentinel has to get through the suspended centre as well. The result is kept instead of
    // asserted here, because a failed ASSERT leaves the test at once and the shared centre would
    // stay suspended for the tests after it.
    bool flushed = flush();
    center->setSuspended(false);
    ASSERT_TRUE(flushed);
    EXPECT_EQ(inbox.size(), 1u);
    zr::removeAllDistributedNotifications(observer);
}

TEST_F(DistributedCenterNotificationTests, RemovingOneNameLeavesTheOthers) {
    auto observer = std::make_shared<NSObject>();
    Inbox a, b;
    zr::addDistributedNotification(observer, "ZrHelperA", std::nullopt, a.handler());
    zr::addDistributedNotification(observer, "ZrHelperB", std::nullopt, b.handler());
    zr::removeDistributedNotification(observer, "ZrHelperA");
    zr::postDistributedNotification(observer, "ZrHelperA");
    zr::postDistributedNotification(observer, "ZrHelperB");
    // Both posts went out before the sentinel, so once this returns an empty inbox for A means
    // that nothing was delivered, not that it is still on its way.
    ASSERT_TRUE(flush());
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.size(), 1u);
    zr::removeAllDistributedNotifications(observer);
}

// One observer registered with all three centres for one name.
class ThreeCentres {
public:
    // The same observer and name are used throughout, so a removal that reached into another
    // centre would show up in that centre's inbox. The members are already built when this body
    // runs.
    ThreeCentres() {
        zr::addNotification(observer, kName, {}, local.handler());
        zr::addDistributedNotification(observer, kName, std::nullopt, distributed.handler());
        zr::addWorkspaceNotification(observer, kName, {}, workspace.handler());
    }
    // Runs before the inboxes are destroyed, so no handler is left pointing at them, and also when
    // a failed ASSERT leaves the loop early. For the centre a case has already cleared, the
    // removal simply finds nothing.
    ~ThreeCentres() {
        zr::removeAllNotifications(observer);
        zr::removeAllDistributedNotifications(observer);
        zr::removeAllWorkspaceNotifications(observer);
    }
    // The distributed post is delivered later, so a flush must follow before the counts are read.
    void postEverywhere() {
        zr::postNotification(observer, kName);
        zr::postDistributedNotification(observer, kName);
        zr::postWorkspaceNotification(observer, kName);
    }
    // The order is default, distributed, workspace, and must match that of the expected lists in
    // the tests below.
    std::vector<std::size_t> counts() const { return {local.size(), distributed.size(), workspace.size()}; }

    static constexpr const char* kName = "ZrHelperThreeCentres";
    std::shared_ptr<NSObject> observer = std::make_shared<NSObject>();
    Inbox local, distributed, workspace;
};

TEST_F(DistributedCenterNotificationTests, RemovingAllOfOneCentreLeavesTheOtherTwo) {
    using Counts = std::vector<std::size_t>;
    struct Case {
        const char* removed;
        // The three helpers share one signature, so a plain function pointer lets a single loop
        // run them all.
        void (*removeAll)(const NSObjectPtr&);
        Counts expected;  // default, distributed, workspace
    };
    const Case cases[] = {
        {"default", zr::removeAllNotifications, {0, 1, 1}},
        {"distributed", zr::removeAllDistributedNotifications, {1, 0, 1}},
        {"workspace", zr::removeAllWorkspaceNotifications, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        // Built anew for each case: the inboxes start empty and the previous case's registrations
        // are gone. Removing from the default centre, for instance, leaves {0, 1, 1}.
        ThreeCentres centres;
        c.removeAll(centres.observer);
        centres.postEverywhere();
        ASSERT_TRUE(flush());
        EXPECT_EQ(centres.counts(), c.expected) << c.removed;
    }
}

TEST_F(DistributedCenterNotificationTests, RemovingOneNameOfOneCentreLeavesTheOtherTwo) {
    using Counts = std::vector<std::size_t>;
    struct Case {
        const char* removed;
        void (*remove)(const NSObjectPtr&, const NSNotificationName&);
        Counts expected;  // default, distributed, workspace
    };
    const Case cases[] = {
        {"default", zr::removeNotification, {0, 1, 1}},
        {"distributed", zr::removeDistributedNotification, {1, 0, 1}},
        {"workspace", zr::removeWorkspaceNotification, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        ThreeCentres centres;
        // Removes by name where the test above removes everything; the other centres know the same
        // name and must keep it.
        c.remove(centres.observer, ThreeCentres::kName);
        centres.postEverywhere();
        ASSERT_TRUE(flush());
        EXPECT_EQ(centres.counts(), c.expected) << c.removed;
    }
}

}  // namespace
