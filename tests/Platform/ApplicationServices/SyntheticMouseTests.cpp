/*
 * Checks the making and posting of synthetic mouse events without a display. Events are created
 * first and then handed to CGEventPost; a post observer records what gets that far, so a test can
 * tell a post that was held back by the setting from one that merely had no display to go to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AppKit/CGEvent.h"
#include "Foundation/NSProcessInfo.h"
#include "Support/TestSupport.h"

namespace {

TEST(SyntheticMouse, OnlyTheLeftButtonsPressAndReleaseAreMouseEvents) {
    auto up = CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {12, 34}, kCGMouseButtonLeft);
    ASSERT_TRUE(up);
    EXPECT_EQ(CGEventGetType(up), CGEventType::leftMouseUp);
    EXPECT_EQ(CGEventGetLocation(up), (CGPoint{12, 34}));
    auto down = CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseDown, {1, 2}, kCGMouseButtonLeft);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->button, kCGMouseButtonLeft);
    EXPECT_EQ(CGEventCreateMouseEvent(nullptr, CGEventType::null, {0, 0}, kCGMouseButtonLeft), nullptr);
    EXPECT_EQ(CGEventCreateMouseEvent(nullptr, CGEventType::keyDown, {0, 0}, kCGMouseButtonLeft), nullptr);
    // A null event is accepted here and reads as the origin.
    EXPECT_EQ(CGEventGetLocation(nullptr), (CGPoint{0, 0}));
}

TEST(SyntheticMouse, WithoutADisplayNothingIsDelivered) {
    zrtest::ScopedEnv display("DISPLAY", nullptr);
    std::vector<CGEventType> seen;
    CGEventSetPostObserver([&](CGEventTapLocation, const CGEvent& e) { seen.push_back(e.type); });
    auto up = CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {1, 1}, kCGMouseButtonLeft);
    // The post fails for want of a display, yet the observer has seen the event, so the observer
    // does not depend on delivery.
    EXPECT_FALSE(CGEventPost(kCGHIDEventTap, up));
    EXPECT_EQ(seen, std::vector<CGEventType>{CGEventType::leftMouseUp});
    // The observer holds a reference to the local vector and must be removed before that vector
    // goes.
    CGEventSetPostObserver(nullptr);
}

TEST(SyntheticMouse, TheSettingKeepsMouseEventsFromBeingPosted) {
    // Nothing may reach a real display the tests run beside.
    zrtest::ScopedEnv display("DISPLAY", nullptr);
    struct Case {
        const char* value;
        bool posted;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}, Case{nullptr, true}}) {
        zrtest::ScopedEnv setting("ZR_SYNTHETIC_MOUSE", c.value);
        // The settings are read again after the variable changes, so that this pass runs with its
        // own value.
        NSProcessInfo::reloadSettingsForTesting();
        int seen = 0;
        CGEventSetPostObserver([&](CGEventTapLocation, const CGEvent&) { ++seen; });
        CGEventPost(kCGHIDEventTap, CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {1, 1}, kCGMouseButtonLeft));
        // Keys are not mouse events: the setting leaves them alone.
        CGEventPost(kCGHIDEventTap, CGEventCreateKeyboardEvent(nullptr, 0, true));
        // The key event counts in each pass: 2 means mouse and key were both posted, 1 means the
        // key alone.
        EXPECT_EQ(seen, c.posted ? 2 : 1) << (c.value ? c.value : "unset");
        CGEventSetPostObserver(nullptr);
    }
    NSProcessInfo::reloadSettingsForTesting();
}

}  // namespace
