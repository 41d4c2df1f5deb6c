/*
 * Delivers made-up mouse, key and scroll events to a window and checks which view hears of them
 * and at which point. Two recording views side by side share one log, so a single comparison
 * covers the receiver, its local coordinates and the order. Around this basic routing the tests
 * cover the responder chain, the first responder, monitors that see events before or beside the
 * window, and tracking areas that report the pointer coming and going. Events are delivered by
 * direct call, so the log can be read right after sending.
 */
#include <gtest/gtest.h>

#include "AppKit/NSTrackingArea.h"
#include "ViewTesting.h"

using viewtest::mouse;
using viewtest::RecordingView;
using T = NSEventType;

namespace {

// The window sits at (100, 100) on the screen, so that window and screen coordinates differ. View
// a fills its left half and the flipped b its right half, which makes b's local y run down from
// window y 100.
struct EventScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{100, 100}, {200, 100}});
    std::shared_ptr<RecordingView> a = RecordingView::make({{0, 0}, {100, 100}}, "a");
    std::shared_ptr<RecordingView> b = RecordingView::make({{100, 0}, {100, 100}}, "b", true);
    std::shared_ptr<std::vector<std::string>> log = a->log;
    EventScene() {
        // Must come before any event is sent, as b starts with a log of its own and its entries
        // would be missing from the shared one.
        b->log = log;
        window->contentView()->addSubview(a);
        window->contentView()->addSubview(b);
    }
    void send(T type, CGPoint p) { window->deliverEvent(mouse(type, p, window)); }
};

TEST(NSWindowEvents, DragsAndReleaseGoToTheViewThatTookThePress) {
    EventScene s;
    s.send(T::leftMouseDown, {10, 10});
    // The pointer is over b by now, yet a keeps receiving because it took the press. The release
    // ends that hold, so the second one has no receiver.
    s.send(T::leftMouseDragged, {150, 10});
    s.send(T::leftMouseUp, {150, 10});
    s.send(T::leftMouseUp, {150, 10});  // a stray release reaches nobody
    EXPECT_EQ(*s.log, (std::vector<std::string>{"a:down@10,10", "a:dragged@150,10", "a:up@150,10"}));
    // The location is in screen coordinates: (150, 10) in the window plus the window's origin
    // (100, 100).
    EXPECT_EQ(NSEvent::mouseLocation(), (CGPoint{250, 110}));
}

TEST(NSWindowEvents, UnhandledEventsTravelUpTheResponderChain) {
    EventScene s;
    auto plain = NSView::create({{10, 10}, {20, 20}});
    s.b->addSubview(plain);
    s.send(T::leftMouseDown, {115, 85});  // inside plain: b is flipped, so plain's top is at window y 90
    // The plain view handles neither event, so both go on to b and are logged in b's coordinates:
    // x 115 - 100 = 15 and, flipped, y 100 - 85 = 15.
    s.window->deliverEvent(NSEvent::scrollEvent({115, 85}, 0, 2, false, 0, 0, s.window));
    EXPECT_EQ(*s.log, (std::vector<std::string>{"b:down@15,15", "b:scroll@15,15"}));
}

TEST(NSWindowEvents, KeysGoToTheFirstResponderThatAcceptedOnClick) {
    EventScene s;
    s.b->acceptsFirst = true;
    auto key = [&](const char* c) {
        s.window->deliverEvent(NSEvent::keyEvent(T::keyDown, {}, 0, 0, s.window, c, c, false, 0));
    };
    key("x");  // the window is first responder: nobody records it
    s.send(T::leftMouseDown, {10, 10});
    EXPECT_NE(s.window->firstResponder(), s.a) << "a does not accept";
    // Only a view that accepts first responder gains it by a click. The earlier click on a was
    // logged as a press but did not direct keys to it.
    s.send(T::leftMouseDown, {150, 10});
    EXPECT_EQ(s.window->firstResponder(), s.b);
    key("y");
    s.b->setHidden(true);
    EXPECT_EQ(s.window->firstResponder(), s.window) << "a hidden first responder resigns";
    // Checks the last entry rather than the whole log, as the two clicks were recorded too. It
    // also shows that hiding b logged nothing after the key.
    EXPECT_EQ(s.log->back(), "b:key:y");
}

TEST(NSWindowEvents, LocalMonitorsRunFirstAndMaySwallowOrReplace) {
    EventScene s;
    std::vector<std::string> seen;
    auto swallow = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskLeftMouseDown, [&](const auto& e) {
        seen.push_back("swallow");
        // Returning null ends the event's journey: neither later monitors nor the window see it.
        // Returning the event passes it on unchanged.
        return e->locationInWindow().x > 100 ? nullptr : e;
    });
    auto move = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown,
                                                              [&](const auto& e) {
                                                                  seen.push_back("move");
                                                                  return NSEvent::mouseEvent(e->type(), {20, 20}, 0,
                                                                                             0, e->window());
                                                              });
    s.send(T::leftMouseDown, {150, 10});
    s.send(T::leftMouseDown, {10, 10});
    s.send(T::leftMouseUp, {10, 10});
    // The first press, at x 150, stops at the first monitor. The second passes it and is then
    // moved to (20, 20) by the other, which is where a sees it; the release matches neither mask
    // and keeps its own point.
    EXPECT_EQ(seen, (std::vector<std::string>{"swallow", "swallow", "move"}));
    EXPECT_EQ(*s.log, (std::vector<std::string>{"a:down@20,20", "a:up@10,10"}));
    NSEvent::removeMonitor(swallow);
    NSEvent::removeMonitor(move);
    NSEvent::removeMonitor(move);  // unknown tokens are ignored
    seen.clear();
    s.send(T::leftMouseDown, {150, 10});
    EXPECT_TRUE(seen.empty());
}

TEST(NSWindowEvents, GlobalMonitorsSeeMatchingEventsOnly) {
    int seen = 0;
    auto token = NSEvent::addGlobalMonitorForEventsMatchingMask(0xA, [&](const auto&) { ++seen; });
    NSEvent::runGlobalMonitors(NSEvent::mouseEvent(T::rightMouseDown, {}, 0, 0, nullptr));
    NSEvent::runGlobalMonitors(NSEvent::mouseEvent(T::leftMouseUp, {}, 0, 0, nullptr));
    NSEvent::removeMonitor(token);
    // Sent after the monitor was removed, so it cannot count. A total of 1 therefore means the
    // mask let through just one of the two events before it.
    NSEvent::runGlobalMonitors(NSEvent::mouseEvent(T::leftMouseDown, {}, 0, 0, nullptr));
    EXPECT_EQ(seen, 1);
}

struct TrackingCase {
    const char* name;
    NSTrackingAreaOptions options;
    std::vector<CGPoint> path;
    std::vector<std::string> expected;
};

class Tracking : public ::testing::TestWithParam<TrackingCase> {};

// In the first case (10, 10) is in a but left of the area, so nothing is logged. (60, 10) enters
// without also counting as a move, (70, 20) moves, and (150, 20) exits. With assume-inside, a
// first move outside the area already reports an exit.
TEST_P(Tracking, AreasReportWhatThePointerDoes) {
    const auto& c = GetParam();
    EventScene s;
    // The area covers a's right half; with the visible-rect option, all of a.
    s.a->addTrackingArea(std::make_shared<NSTrackingArea>(CGRect{{50, 0}, {50, 100}}, c.options, s.a));
    for (auto p : c.path) s.send(T::mouseMoved, p);
    EXPECT_EQ(*s.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Views, Tracking,
    ::testing::Values(
        TrackingCase{"EnterMoveExit", NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved | NSTrackingActiveAlways,
                     {{10, 10}, {60, 10}, {70, 20}, {150, 20}},
                     {"a:entered@60,10", "a:moved@70,20", "a:exited@150,20"}},
        TrackingCase{"NoMovedWithoutTheOption", NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways, {{60, 10}, {70, 20}, {10, 20}},
                     {"a:entered@60,10", "a:exited@10,20"}},
        TrackingCase{"VisibleRect", 0x281, {{10, 10}, {150, 10}}, {"a:entered@10,10", "a:exited@150,10"}},
        TrackingCase{"AssumeInside", NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingAssumeInside,
                     {{10, 10}}, {"a:exited@10,10"}},
        TrackingCase{"InactiveWithoutAnActiveOption", NSTrackingMouseEnteredAndExited, {{60, 10}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NSWindowEvents, TrackingAreasDoNotKeepTheirOwnerAndSkipHiddenViews) {
    EventScene s;
    auto owner = RecordingView::make({}, "owner");
    owner->log = s.log;
    s.a->addTrackingArea(std::make_shared<NSTrackingArea>(CGRectZero, 0x281, owner));
    // Watches the owner without keeping it alive, so that its expiry after reset() proves the
    // tracking area holds no strong reference.
    std::weak_ptr<RecordingView> weakOwner = owner;
    s.send(T::mouseMoved, {10, 10});
    s.a->setHidden(true);
    // Hiding the view logs nothing by itself. The next move finds the area gone from under the
    // pointer and reports the exit, at that move's position.
    s.send(T::mouseMoved, {11, 10});
    s.a->setHidden(false);
    owner.reset();
    EXPECT_TRUE(weakOwner.expired());
    s.send(T::mouseMoved, {12, 10});  // owner gone: nothing, no crash
    EXPECT_EQ(*s.log, (std::vector<std::string>{"owner:entered@10,10", "owner:exited@11,10"}));
}

TEST(NSWindowEvents, DragsReachTrackingAreasOnlyWhenAsked) {
    EventScene s;
    s.a->addTrackingArea(std::make_shared<NSTrackingArea>(CGRectZero, 0x281, s.a));
    s.b->addTrackingArea(std::make_shared<NSTrackingArea>(CGRectZero, 0x281 | NSTrackingEnabledDuringMouseDrag, s.b));
    s.send(T::leftMouseDown, {10, 10});
    s.send(T::leftMouseDragged, {150, 10});
    // The drag ends at window (150, 10), which is (50, 90) in the flipped b. Its area is told
    // before the drag itself reaches a, while a's area, lacking the option, reports no exit.
    EXPECT_EQ(*s.log, (std::vector<std::string>{"a:down@10,10", "b:entered@50,90", "a:dragged@150,10"}));
}

}  // namespace
