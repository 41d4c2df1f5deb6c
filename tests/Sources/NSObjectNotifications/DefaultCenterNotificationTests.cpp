/*
 * Exercises the helpers that register, post and remove notifications through the process-wide
 * default centre, with plain objects as observers and posters. Handlers append to a local log or
 * bump a counter, and the assertions read these right after the post, so delivery has to be
 * finished when the post returns. Because the centre outlives each test, registration counts are
 * compared with one taken earlier in the same test, and each test uses notification names of its
 * own. A registration has to end, by removal or with its observer, before the locals its handler
 * refers to go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NSObject/Notifications.h"

namespace {

std::shared_ptr<NSNotificationCenter> center() { return NSNotificationCenter::defaultCenter(); }

// Records the notifications a handler got, tagged with the handler's name.
struct Log {
    // Both vectors grow together, so calls[i] and notifications[i] describe the same delivery.
    std::vector<std::string> calls;
    std::vector<NSNotificationPtr> notifications;
    // The closure keeps a raw pointer to this Log but its own copy of the tag. The Log must
    // therefore stay where it is until the registrations that use it have ended.
    zr::NotificationHandler handler(std::string tag) {
        return [this, tag](const NSNotificationPtr& n) {
            calls.push_back(tag);
            notifications.push_back(n);
        };
    }
};

TEST(DefaultCenterNotificationTests, PostingWithoutObjectSendsThePoster) {
    auto poster = std::make_shared<NSObject>();
    auto other = std::make_shared<NSObject>();
    // Three observers are needed: a second registration of one observer under the same name would
    // replace its handler, and the tags could not be told apart.
    auto fromPoster = std::make_shared<NSObject>();
    auto fromAnyone = std::make_shared<NSObject>();
    auto fromOther = std::make_shared<NSObject>();
    Log log;
    zr::addNotification(fromPoster, "DefaultPosterTest", poster, log.handler("poster"));
    zr::addNotification(fromAnyone, "DefaultPosterTest", {}, log.handler("anyone"));
    zr::addNotification(fromOther, "DefaultPosterTest", other, log.handler("other"));
    zr::postNotification(poster, "DefaultPosterTest");
    // The post names no object, so the poster stands in for it. That matches the filter on the
    // poster and the empty filter, but not the one on `other`; the two deliveries come in the
    // order of registration.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"poster", "anyone"}));
    for (const auto& n : log.notifications) {
        EXPECT_EQ(n->name(), "DefaultPosterTest");
        EXPECT_EQ(n->object().asObject(), poster);
        EXPECT_TRUE(n->userInfo().isNull());
    }
    for (const auto& o : {fromPoster, fromAnyone, fromOther}) zr::removeAllNotifications(o);
}

TEST(DefaultCenterNotificationTests, PostingCarriesTheGivenObjectAndUserInfo) {
    auto poster = std::make_shared<NSObject>();
    auto observer = std::make_shared<NSObject>();
    Log log;
    zr::addNotification(observer, "DefaultPayloadTest", {}, log.handler("h"));
    zr::postNotification(poster, "DefaultPayloadTest", Any("sender"), AnyDictionary{{"level", Any(42)}});
    // Stops the test here when nothing arrived, since the next lines index the first element.
    ASSERT_EQ(log.notifications.size(), 1u);
    EXPECT_EQ(log.notifications[0]->object(), Any("sender"));
    EXPECT_EQ(log.notifications[0]->userInfo(), Any(AnyDictionary{{"level", Any(42)}}));
    zr::removeAllNotifications(observer);
}

TEST(DefaultCenterNotificationTests, RegisteringANameTwiceDeliversTwiceToTheLatestHandler) {
    auto observer = std::make_shared<NSObject>();
    Log log;
    std::size_t before = center()->registrationCount();
    zr::addNotification(observer, "DefaultTwiceTest", {}, log.handler("first"));
    zr::addNotification(observer, "DefaultTwiceTest", {}, log.handler("second"));
    EXPECT_EQ(center()->registrationCount(), before + 2);
    zr::postNotification(observer, "DefaultTwiceTest");
    // The centre holds two registrations, but only the latest handler is kept for this observer
    // and name. Each of the two deliveries looks it up and runs "second"; "first" never runs.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"second", "second"}));
    // One removal ends both registrations.
    zr::removeNotification(observer, "DefaultTwiceTest");
    EXPECT_EQ(center()->registrationCount(), before);
    zr::postNotification(observer, "DefaultTwiceTest");
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(DefaultCenterNotificationTests, RemovingOneNameLeavesTheOthers) {
    auto observer = std::make_shared<NSObject>();
    Log log;
    zr::addNotification(observer, "DefaultRemoveA", {}, log.handler("a"));
    zr::addNotification(observer, "DefaultRemoveB", {}, log.handler("b"));
    zr::removeNotification(observer, "DefaultRemoveA");
    zr::postNotification(observer, "DefaultRemoveA");
    zr::postNotification(observer, "DefaultRemoveB");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b"}));
    // A name registered again after its removal gets its new handler only.
    zr::addNotification(observer, "DefaultRemoveA", {}, log.handler("a2"));
    zr::postNotification(observer, "DefaultRemoveA");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b", "a2"}));
    zr::removeAllNotifications(observer);
}

TEST(DefaultCenterNotificationTests, RemovingAllEndsEveryRegistrationOfTheObject) {
    auto observer = std::make_shared<NSObject>();
    Log log;
    std::size_t before = center()->registrationCount();
    zr::addNotification(observer, "DefaultAllA", {}, log.handler("a"));
    zr::addNotification(observer, "DefaultAllB", {}, log.handler("b"));
    // A registration made without the helpers goes too.
    int direct = 0;
    // Goes straight to the centre, whose callback also receives the observer. The lambda refers to
    // the local `direct`, so this registration must not outlast the test.
    center()->addObserver(observer, [&](const NSObjectPtr&, const NSNotificationPtr&) { ++direct; }, "DefaultAllC");
    zr::removeAllNotifications(observer);
    EXPECT_EQ(center()->registrationCount(), before);
    for (const char* name : {"DefaultAllA", "DefaultAllB", "DefaultAllC"}) zr::postNotification(observer, name);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(direct, 0);
    // The handler table is empty too: a registration made by other means
    // with the dispatch selector finds no handler.
    center()->addObserver(observer, zr::received, "DefaultAllA");
    zr::postNotification(observer, "DefaultAllA");
    EXPECT_TRUE(log.calls.empty());
    // This registration was made on the centre itself, so it is ended there too, by the observer's
    // raw pointer.
    center()->removeObserver(observer.get());
}

TEST(DefaultCenterNotificationTests, RemovingWhatWasNeverRegisteredChangesNothing) {
    auto observer = std::make_shared<NSObject>();
    auto stranger = std::make_shared<NSObject>();
    Log log;
    zr::addNotification(observer, "DefaultStrangerTest", {}, log.handler("h"));
    // Taken after the observer registered, so its own registration is part of the count and its
    // loss in one of the three removals below would show.
    std::size_t before = center()->registrationCount();
    zr::removeNotification(stranger, "DefaultStrangerTest");
    zr::removeAllNotifications(stranger);
    zr::removeNotification(observer, "DefaultNeverRegistered");
    EXPECT_EQ(center()->registrationCount(), before);
    zr::postNotification(observer, "DefaultStrangerTest");
    EXPECT_EQ(log.calls, std::vector<std::string>{"h"});
    zr::removeAllNotifications(observer);
}

TEST(DefaultCenterNotificationTests, TheCentreDoesNotKeepTheObserverAlive) {
    auto observer = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> weakObserver = observer;
    int calls = 0;
    // The handler captures only the counter. Capturing the shared pointer by value would give the
    // handler a share in the observer and spoil the check.
    zr::addNotification(observer, "DefaultLifetimeTest", {}, [&](const NSNotificationPtr&) { ++calls; });
    // Drops the last strong reference held by the test. The weak pointer expires at once only if
    // neither the centre nor the helpers hold another.
    observer.reset();
    EXPECT_TRUE(weakObserver.expired());
    // The empty filter would accept this new poster, so a count of zero shows that the
    // registration of a dead observer is passed over.
    zr::postNotification(std::make_shared<NSObject>(), "DefaultLifetimeTest");
    EXPECT_EQ(calls, 0);
}

TEST(DefaultCenterNotificationTests, AHandlerMayRemoveItsOwnRegistration) {
    auto observer = std::make_shared<NSObject>();
    int calls = 0;
    zr::addNotification(observer, "DefaultSelfRemoval", {}, [&](const NSNotificationPtr&) {
        ++calls;
        zr::removeAllNotifications(observer);
    });
    // Replaces the first handler, so both registrations now lead to this one. Its first run
    // removes both while the post is still under way, and the count stops at 1.
    zr::addNotification(observer, "DefaultSelfRemoval", {}, [&](const NSNotificationPtr&) {
        ++calls;
        zr::removeAllNotifications(observer);
    });
    zr::postNotification(observer, "DefaultSelfRemoval");
    EXPECT_EQ(calls, 1);  // the second registration was gone before its turn
}

}  // namespace
