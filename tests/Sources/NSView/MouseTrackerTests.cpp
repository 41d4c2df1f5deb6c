/*
 * Sends synthetic mouse events to a window holding one tile view and checks what the tracking
 * handlers and gesture closures attached to that tile receive. The handler from record() logs each
 * phase with its event, and the tests compare that log with the expected order. Some tests go
 * through the window's own event delivery; others call the tracking area's owner directly, which
 * separates the mapping of messages to phases from hit testing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NSView/Gestures.h"
#include "NSView/MouseTracker.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace {

using Phase = zr::ZrMouseTrackingPhase;
using T = NSEventType;
using viewtest::mouse;

// Moves are not asked for here, so a test that wants them from the window has to add
// NSTrackingMouseMoved.
constexpr NSTrackingAreaOptions kTileOptions = 0x281;  // entered and exited, always, visible rect

// The tile spans 50 to 150 on both axes of a 200 by 200 window, so {60, 60} is inside it while
// {10, 10} and {190, 190} are outside.
struct Scene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 200}});
    std::shared_ptr<NSView> tile = NSView::create({{50, 50}, {100, 100}});
    std::vector<std::pair<Phase, std::shared_ptr<NSEvent>>> seen;
    Scene() { window->contentView()->addSubview(tile); }
    zr::MouseTrackingHandler record() {
        // The closure holds this, so the Scene must stay in place and outlive the tracker.
        return [this](NSView& v, Phase p, const std::shared_ptr<NSEvent>& e) {
            EXPECT_EQ(&v, tile.get());
            seen.push_back({p, e});
        };
    }
    std::vector<Phase> phases() const {
        std::vector<Phase> out;
        for (const auto& [p, e] : seen) out.push_back(p);
        return out;
    }
    void move(CGPoint p) { window->deliverEvent(mouse(T::mouseMoved, p, window)); }
};

TEST(MouseTracker, EnteredMovedTwiceAndExitedWithTheirEvents) {
    Scene s;
    zr::setMouseTracking(*s.tile, kTileOptions | NSTrackingMouseMoved, s.record());
    s.move({10, 10});
    // Crossing the edge gives entered alone, with no moved for the same event. The next two points
    // give the two moves and {190, 190} gives exited, so five events leave four entries.
    s.move({60, 60});
    s.move({70, 70});
    s.move({80, 80});
    s.move({190, 190});
    EXPECT_EQ(s.phases(), (std::vector<Phase>{Phase::entered, Phase::moved, Phase::moved, Phase::exited}));
    for (const auto& [p, e] : s.seen) EXPECT_TRUE(e);
}

TEST(MouseTracker, ASecondTrackerReplacesTheFirstAndItsArea) {
    Scene s;
    int first = 0;
    zr::setMouseTracking(*s.tile, kTileOptions, [&](NSView&, Phase, const auto&) { ++first; });
    auto firstArea = s.tile->trackingAreas().at(0);
    zr::setMouseTracking(*s.tile, kTileOptions, s.record());
    ASSERT_EQ(s.tile->trackingAreas().size(), 1u);
    EXPECT_NE(s.tile->trackingAreas()[0], firstArea);
    EXPECT_EQ(s.tile->trackingAreas()[0]->options(), kTileOptions);
    // With the visible-rect option AppKit ignores the area's rect and follows the visible part of
    // the view, so an empty rect still catches the move to {60, 60} below.
    EXPECT_EQ(s.tile->trackingAreas()[0]->rect().size.width, 0);
    s.move({60, 60});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(s.phases(), std::vector<Phase>{Phase::entered});
}

TEST(MouseTracker, RemovalStopsTheTrackerForLateMessages) {
    Scene s;
    zr::removeMouseTracking(*s.tile);  // none yet: nothing happens
    zr::setMouseTracking(*s.tile, kTileOptions, s.record());
    // Holding the owner keeps the tracker object alive after removal, so a message can still reach
    // it. It must then stay silent.
    auto owner = s.tile->trackingAreas().at(0)->owner();
    ASSERT_TRUE(owner);
    zr::removeMouseTracking(*s.tile);
    EXPECT_TRUE(s.tile->trackingAreas().empty());
    owner->mouseExited(mouse(T::mouseExited, {0, 0}, s.window));
    EXPECT_TRUE(s.seen.empty());
}

TEST(MouseTracker, TheViewKeepsTheTrackerAndNotTheOtherWayRound) {
    Scene s;
    // Only a weak reference is kept, so the tracker's life depends on the view alone. If the
    // tracker held the view strongly, the two would keep each other alive and this would not
    // expire at the end of the block.
    std::weak_ptr<NSResponder> owner;
    {
        auto lone = NSView::create({{0, 0}, {10, 10}});
        zr::setMouseTracking(*lone, kTileOptions, [](NSView&, Phase, const auto&) {});
        owner = lone->trackingAreas().at(0)->owner();
        EXPECT_FALSE(owner.expired());
    }
    EXPECT_TRUE(owner.expired());
}

TEST(MouseTracker, EachMessageIsItsPhase) {
    Scene s;
    zr::setMouseTracking(*s.tile, kTileOptions, s.record());
    auto owner = s.tile->trackingAreas().at(0)->owner();
    // One mouseMoved event serves all four calls, which shows that the phase comes from the method
    // called and not from the type of the event.
    auto event = mouse(T::mouseMoved, {60, 60}, s.window);
    owner->mouseEntered(event);
    owner->mouseMoved(event);
    owner->mouseExited(event);
    owner->mouseCancelled(event);
    EXPECT_EQ(s.phases(), (std::vector<Phase>{Phase::entered, Phase::moved, Phase::exited, Phase::cancelled}));
    EXPECT_EQ(s.seen.back().second, event);
}

TEST(Gestures, ClickRunsTheNewestClosureOncePerRecogniser) {
    Scene s;
    std::vector<std::string> calls;
    zr::addClickGesture(*s.tile, [&](NSView& v, const std::shared_ptr<NSClickGestureRecognizer>& r) {
        EXPECT_EQ(&v, s.tile.get());
        EXPECT_EQ(r->view(), s.tile);
        calls.push_back("A");
    });
    // The second call adds another recogniser but replaces the closure that both of them run, so a
    // single click records B twice and A not at all.
    zr::addClickGesture(*s.tile, [&](NSView&, const auto&) { calls.push_back("B"); });
    s.window->deliverEvent(mouse(T::leftMouseDown, {60, 60}, s.window));
    s.window->deliverEvent(mouse(T::leftMouseUp, {60, 60}, s.window));
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "B"}));
    EXPECT_EQ(s.tile->gestureRecognizers().size(), 2u);
}

// Vetoes whichever recogniser asks it before beginning.
struct Refuser : NSGestureRecognizerDelegate {
    bool gestureRecognizerShouldBegin(const std::shared_ptr<NSGestureRecognizer>&) override { return false; }
};

TEST(Gestures, PanReportsItsStatesAndADelegateCanRefuse) {
    Scene s;
    std::vector<NSGestureRecognizerState> states;
    zr::addPanGesture(*s.tile, [&](NSView&, const std::shared_ptr<NSPanGestureRecognizer>& r) {
        states.push_back(r->state());
    });
    s.window->deliverEvent(mouse(T::leftMouseDown, {60, 60}, s.window));
    // The press alone reports nothing. The drag from 60 to 80 begins the pan, the one to 90
    // changes it and the release ends it: four events, three states.
    s.window->deliverEvent(mouse(T::leftMouseDragged, {80, 60}, s.window));
    s.window->deliverEvent(mouse(T::leftMouseDragged, {90, 60}, s.window));
    s.window->deliverEvent(mouse(T::leftMouseUp, {90, 60}, s.window));
    EXPECT_EQ(states, (std::vector<NSGestureRecognizerState>{NSGestureRecognizerState::began,
                                                             NSGestureRecognizerState::changed,
                                                             NSGestureRecognizerState::ended}));

    Scene refused;
    // The recogniser refers to its delegate weakly, as the lock() below shows, so this local
    // pointer has to live until the click is over.
    auto delegate = std::make_shared<Refuser>();
    int clicks = 0;
    zr::addClickGesture(*refused.tile, [&](NSView&, const auto&) { ++clicks; }, delegate);
    refused.window->deliverEvent(mouse(T::leftMouseDown, {60, 60}, refused.window));
    refused.window->deliverEvent(mouse(T::leftMouseUp, {60, 60}, refused.window));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(refused.tile->gestureRecognizers().at(0)->delegate().lock(), delegate);
}

}  // namespace
