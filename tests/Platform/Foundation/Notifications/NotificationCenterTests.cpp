#include <gtest/gtest.h>

#include <thread>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSRunLoop.h"
#include "Support/ExitSurvival.h"

namespace {

struct Recorder : NSObject {
    std::vector<std::string> seen;
    NSNotificationCenter::Selector selector() {
        return [](const std::shared_ptr<NSObject>& observer, const NSNotificationPtr& n) {
            std::static_pointer_cast<Recorder>(observer)->seen.push_back(n->name());
        };
    }
};

}  // namespace

TEST(NotificationCenter, DuplicateRegistrationsDeliverTwiceAndOneRemovalEndsBoth) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Recorder>();
    center.addObserver(observer, observer->selector(), "Tick");
    center.addObserver(observer, observer->selector(), "Tick");
    center.addObserver(observer, observer->selector(), "Tock");
    center.postNotificationName("Tick");
    EXPECT_EQ(observer->seen, (std::vector<std::string>{"Tick", "Tick"}));

    center.removeObserver(observer.get(), "Tick");
    observer->seen.clear();
    center.postNotificationName("Tick");
    center.postNotificationName("Tock");
    EXPECT_EQ(observer->seen, (std::vector<std::string>{"Tock"}));

    center.removeObserver(observer.get());
    EXPECT_EQ(center.registrationCount(), 0u);
}

TEST(NotificationCenter, NameAndObjectFilters) {
    NSNotificationCenter center;
    auto sender = std::make_shared<NSObject>();
    auto other = std::make_shared<NSObject>();
    auto any = std::make_shared<Recorder>();
    auto fromSender = std::make_shared<Recorder>();
    auto allNames = std::make_shared<Recorder>();
    center.addObserver(any, any->selector(), "N");
    center.addObserver(fromSender, fromSender->selector(), "N", Any(sender));
    center.addObserver(allNames, allNames->selector(), std::nullopt, Any(sender));

    center.postNotificationName("N", Any(other));
    center.postNotificationName("N", Any(sender));
    center.postNotificationName("M", Any(sender));
    center.postNotificationName("N");

    EXPECT_EQ(any->seen.size(), 3u);
    EXPECT_EQ(fromSender->seen, (std::vector<std::string>{"N"}));
    EXPECT_EQ(allNames->seen, (std::vector<std::string>{"N", "M"}));
}

TEST(NotificationCenter, TextObjectsMatchByValue) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Recorder>();
    center.addObserver(observer, observer->selector(), "N", Any("com.example"));
    center.postNotificationName("N", Any(std::string("com.example")));
    center.postNotificationName("N", Any("other"));
    EXPECT_EQ(observer->seen.size(), 1u);
}

TEST(NotificationCenter, ObserversAreNotRetained) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> weak = observer;
    center.addObserver(observer, observer->selector(), "N");
    observer.reset();
    EXPECT_TRUE(weak.expired());
    center.postNotificationName("N");  // must not touch the dead observer
}

TEST(NotificationCenter, BlockRegistrationKeepsBlockUntilTokenRemoved) {
    NSNotificationCenter center;
    int calls = 0;
    NSNotificationPtr last;
    auto token = center.addObserverForName("N", {}, nullptr, [&](const NSNotificationPtr& n) {
        ++calls;
        last = n;
    });
    std::weak_ptr<NSObject> weakToken = token;
    token.reset();  // the centre keeps the registration alive
    AnyDictionary info{{"index", 2}};
    center.postNotificationName("N", {}, Any(info));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last->userInfo()["index"].asInteger(), 2);

    auto strong = weakToken.lock();
    ASSERT_TRUE(strong);
    center.removeObserver(strong.get());
    strong.reset();
    EXPECT_TRUE(weakToken.expired());
    center.postNotificationName("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DeliversOnThePostingThread) {
    NSNotificationCenter center;
    std::thread::id deliveredOn;
    auto token = center.addObserverForName("N", {}, nullptr, [&](const NSNotificationPtr&) {
        deliveredOn = std::this_thread::get_id();
    });
    std::thread poster([&] { center.postNotificationName("N"); });
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationCenter, BlockWithMainQueueRunsOnMainAndPostWaits) {
    NSNotificationCenter center;
    bool ranOnMain = false;
    auto token = center.addObserverForName("N", {}, DispatchQueue::main(), [&](const NSNotificationPtr&) {
        ranOnMain = IsMainThread();
    });
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        center.postNotificationName("N");
        posted = true;
    });
    // The main thread serves its run loop until the post has come back.
    while (!posted) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.05));
    poster.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(NotificationCenter, HandlerRemovingALaterRegistrationStopsIt) {
    NSNotificationCenter center;
    auto second = std::make_shared<Recorder>();
    auto first = std::make_shared<NSObject>();
    center.addObserver(first, [&](const std::shared_ptr<NSObject>&, const NSNotificationPtr&) {
        center.removeObserver(second.get());
    }, "N");
    center.addObserver(second, second->selector(), "N");
    center.postNotificationName("N");
    EXPECT_TRUE(second->seen.empty());
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    EXPECT_EQ(NSNotificationCenter::defaultCenter(), NSNotificationCenter::defaultCenter());
}

TEST(NotificationCenter, RegistrationsOfObserversThatHaveGoneAreDropped) {
    NSNotificationCenter center;
    auto live = std::make_shared<Recorder>();
    center.addObserver(live, live->selector(), "N");
    for (int i = 0; i < 1000; ++i) {
        auto shortLived = std::make_shared<Recorder>();
        center.addObserver(shortLived, shortLived->selector(), "N");
    }
    // Registering sweeps before the dead can outnumber the living by much.
    EXPECT_LT(center.registrationCount(), 100u);
    for (int i = 0; i < 10; ++i) {
        auto shortLived = std::make_shared<Recorder>();
        center.addObserver(shortLived, shortLived->selector(), "Other");
    }
    center.postNotificationName("N");
    EXPECT_EQ(center.registrationCount(), 1u);  // a post drops every dead one it passes
    EXPECT_EQ(live->seen, std::vector<std::string>{"N"});
}

TEST(NotificationCenterDeathTest, DefaultCenterOutlivesStaticDestruction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto center = [] { return std::weak_ptr<const void>(NSNotificationCenter::defaultCenter()); };
    EXPECT_EXIT(zrtest::exitCheckingSurvival(center), ::testing::ExitedWithCode(0), "");
}
