/*
 * Adds and removes NSEvent monitors on behalf of an owner object that keeps their tokens in a
 * list. Events are played by hand through runLocalMonitors, whose result is the event left after
 * the handlers, and runGlobalMonitors, which yields none. The tests check that the owner's list
 * and the platform's registrations change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventMonitors/EventMonitors.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace {

using T = NSEventType;
constexpr NSEventMask kDowns = NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown;  // 0xA

std::shared_ptr<NSEvent> leftDown() { return NSEvent::mouseEvent(T::leftMouseDown, {1, 1}, 0, 0, nullptr); }

class EventMonitors : public ::testing::Test {
protected:
    // The platform's monitors are shared by the whole process, and the handlers capture locals of
    // the test by reference. Left in place, they would run in a later test with dangling
    // references.
    void TearDown() override { zr::removeAllMonitors(*owner); }
    std::shared_ptr<NSObject> owner = std::make_shared<NSObject>();
};

TEST_F(EventMonitors, CombinedMonitorKeepsGlobalThenLocal) {
    EXPECT_EQ(kDowns, 0xAu);
    std::vector<std::string> calls;
    zr::addEventMonitor(*owner, kDowns, [&](const std::shared_ptr<NSEvent>&) {
        calls.push_back("handler");
        return std::shared_ptr<NSEvent>();  // swallows, where that counts
    });
    auto list = zr::eventMonitors(*owner);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);

    // The local monitor swallows; the global one's answer goes nowhere.
    EXPECT_EQ(NSEvent::runLocalMonitors(leftDown()), nullptr);
    NSEvent::runGlobalMonitors(leftDown());
    // One handler serves both halves: one call came from the local run and one from the global
    // run.
    EXPECT_EQ(calls.size(), 2u);

    // Global first: removing the first token silences the global half.
    zr::removeMonitor(*owner, list->at(0));
    calls.clear();
    NSEvent::runGlobalMonitors(leftDown());
    EXPECT_TRUE(calls.empty());
    // The second token is untouched, so the local half still swallows the event and adds the
    // single call counted next.
    EXPECT_EQ(NSEvent::runLocalMonitors(leftDown()), nullptr);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(EventMonitors, LocalHandlersMayPassOrChangeTheEvent) {
    auto replacement = NSEvent::mouseEvent(T::rightMouseDown, {2, 2}, 0, 0, nullptr);
    // What the handler returns takes the place of the event: the same one passes it on, another
    // replaces it, null swallows it.
    auto token = zr::addLocalEventMonitor(*owner, NSEventMaskLeftMouseDown,
                                          [&](const std::shared_ptr<NSEvent>&) { return replacement; });
    ASSERT_TRUE(token);
    EXPECT_EQ(NSEvent::runLocalMonitors(leftDown()), replacement);
    int global = 0;
    // A global handler returns nothing, since it can watch events but not change them.
    ASSERT_TRUE(zr::addGlobalEventMonitor(*owner, NSEventMaskLeftMouseDown, [&](const auto&) { ++global; }));
    NSEvent::runGlobalMonitors(leftDown());
    EXPECT_EQ(global, 1);
    EXPECT_EQ(zr::eventMonitors(*owner)->size(), 2u);
}

TEST_F(EventMonitors, RemovingATokenHeldTwiceRemovesBothEntries) {
    int calls = 0;
    auto token = zr::addLocalEventMonitor(*owner, NSEventMaskLeftMouseDown, [&](const auto& e) {
        ++calls;
        return e;
    });
    auto other = std::make_shared<NSObject>();
    // The token is already in the list from its creation, so the list becomes token, token, other.
    // The plain NSObject shows that an entry need not be a real monitor.
    zr::addMonitors(*owner, {token, other});
    EXPECT_EQ(zr::eventMonitors(*owner)->size(), 3u);
    zr::removeMonitor(*owner, token);
    EXPECT_EQ(*zr::eventMonitors(*owner), std::vector<zr::MonitorToken>{other});
    NSEvent::runLocalMonitors(leftDown());
    EXPECT_EQ(calls, 0);

    // A token the owner never held still leaves the platform.
    auto stranger = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskLeftMouseDown, [&](const auto& e) {
        ++calls;
        return e;
    });
    zr::removeMonitor(*owner, stranger);
    NSEvent::runLocalMonitors(leftDown());
    EXPECT_EQ(calls, 0);
}

TEST_F(EventMonitors, RemoveAllTwiceAndEmptyAdditions) {
    zr::addMonitors(*owner, {});
    // No list exists until a real token is added; an empty batch or a null token does not create
    // one.
    EXPECT_FALSE(zr::eventMonitors(*owner));
    zr::addMonitor(*owner, nullptr);
    EXPECT_FALSE(zr::eventMonitors(*owner));
    zr::removeAllMonitors(*owner);
    EXPECT_FALSE(zr::eventMonitors(*owner));  // stays absent

    int calls = 0;
    zr::addEventMonitor(*owner, kDowns, [&](const auto& e) {
        ++calls;
        return e;
    });
    zr::removeAllMonitors(*owner);
    // After a removal the list exists but is empty, unlike the absent list above, so a caller has
    // to handle both.
    ASSERT_TRUE(zr::eventMonitors(*owner));
    EXPECT_TRUE(zr::eventMonitors(*owner)->empty());
    zr::removeAllMonitors(*owner);
    EXPECT_TRUE(zr::eventMonitors(*owner)->empty());
    NSEvent::runLocalMonitors(leftDown());
    NSEvent::runGlobalMonitors(leftDown());
    EXPECT_EQ(calls, 0);
}

}  // namespace
