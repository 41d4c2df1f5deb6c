/*
 * Feeds presses, drags and releases through a window and checks the states that gesture
 * recognizers report. Each recognizer is attached to a view and given a target with the action
 * from record(), which appends the state at every call, so the target's lists hold the gesture's
 * history in order. Click and pan depend on the pointer's path alone, while the press gesture also
 * needs the clock advanced and a turn run.
 */
#include <gtest/gtest.h>

#include "AppKit/NSGestureRecognizer.h"
#include "Dispatch/Clock.h"
#include "ViewTesting.h"

using viewtest::mouse;
using viewtest::pump;
using T = NSEventType;
using S = NSGestureRecognizerState;

namespace {

struct GestureTarget : NSObject {
    std::vector<S> states;
    std::vector<CGPoint> translations;
};

// Vetoes every gesture it is asked about, so a recognizer using it never gets as far as calling
// its action.
struct Refuser : NSGestureRecognizerDelegate {
    bool gestureRecognizerShouldBegin(const std::shared_ptr<NSGestureRecognizer>&) override { return false; }
};

// The cast is unchecked, so the action may only be paired with a GestureTarget. Translations are
// stored for pan recognizers alone and stay empty for the others.
NSGestureAction record() {
    return [](NSObject& t, const std::shared_ptr<NSGestureRecognizer>& r) {
        auto& target = static_cast<GestureTarget&>(t);
        target.states.push_back(r->state());
        if (auto pan = std::dynamic_pointer_cast<NSPanGestureRecognizer>(r))
            target.translations.push_back(pan->translationInView(r->view()));
    };
}

struct GestureScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {100, 100}});
    std::shared_ptr<NSView> outer = NSView::create({{0, 0}, {100, 100}});
    std::shared_ptr<NSView> inner = NSView::create({{10, 10}, {50, 50}});
    std::shared_ptr<GestureTarget> target = std::make_shared<GestureTarget>();
    GestureScene() {
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
    }
    // The first point is the press, the last the release, and those between are drags. The path
    // must not be empty; writing the bound as i + 1 < size avoids subtracting from an unsigned
    // size.
    void press(std::vector<CGPoint> path) {
        window->deliverEvent(mouse(T::leftMouseDown, path.front(), window));
        for (std::size_t i = 1; i + 1 < path.size(); ++i) window->deliverEvent(mouse(T::leftMouseDragged, path[i], window));
        window->deliverEvent(mouse(T::leftMouseUp, path.back(), window));
    }
};

struct GestureClickCase {
    const char* name;
    std::vector<CGPoint> path;
    std::vector<S> states;
};

class ClickGesture : public ::testing::TestWithParam<GestureClickCase> {};

// The press lands on inner while the recognizer sits on outer, so ancestors take part too. A shift
// of (2, 1) still counts as still; going 20 away fails the click even if the pointer comes back.
TEST_P(ClickGesture, RecognisesAStillPressAndReleaseInside) {
    GestureScene s;
    auto click = std::make_shared<NSClickGestureRecognizer>(s.target, record());
    s.outer->addGestureRecognizer(click);  // an ancestor of the view pressed
    s.press(GetParam().path);
    EXPECT_EQ(s.target->states, GetParam().states);
    // Whether it succeeded or failed, the recognizer must be back at its starting state after the
    // release, ready for the next press.
    EXPECT_EQ(click->state(), S::possible);
}

INSTANTIATE_TEST_SUITE_P(Views, ClickGesture,
                         ::testing::Values(GestureClickCase{"Still", {{20, 20}, {22, 21}}, {S::ended}},
                                           GestureClickCase{"Wandered", {{20, 20}, {40, 20}, {20, 20}}, {}},
                                           GestureClickCase{"ReleasedOutside", {{20, 20}, {150, 20}}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NSPanGestureRecognizer, BeginsChangesAndEndsWithItsTranslation) {
    GestureScene s;
    auto pan = std::make_shared<NSPanGestureRecognizer>(s.target, record());
    s.inner->addGestureRecognizer(pan);
    // The move of 2 points is too small to begin. (30, 25) begins, (40, 30) changes, and the
    // release ends the gesture.
    s.press({{20, 20}, {22, 20}, {30, 25}, {40, 30}, {40, 30}});
    EXPECT_EQ(s.target->states, (std::vector<S>{S::began, S::changed, S::ended}));
    // Measured from the press at (20, 20), not from the point where the gesture began: 40 - 20 and
    // 30 - 20.
    EXPECT_EQ(s.target->translations.back(), (CGPoint{20, 10}));
}

TEST(NSPressGestureRecognizer, BeginsAfterTheMinimumDurationOnTheClock) {
    ScopedManualClock clock;
    GestureScene s;
    auto press = std::make_shared<NSPressGestureRecognizer>(s.target, record());
    s.inner->addGestureRecognizer(press);
    s.window->deliverEvent(mouse(T::leftMouseDown, {20, 20}, s.window));
    clock.advance(0.4);
    // Advancing the clock only makes the timer due; it takes a turn for the recognizer to act on
    // it. At 0.4 s nothing may happen yet, and at 0.6 s in total the gesture has begun with the
    // button still down.
    pump();
    EXPECT_TRUE(s.target->states.empty());
    clock.advance(0.2);
    pump();
    s.window->deliverEvent(mouse(T::leftMouseUp, {20, 20}, s.window));
    EXPECT_EQ(s.target->states, (std::vector<S>{S::began, S::ended}));
    // A short press is no press.
    s.target->states.clear();
    s.window->deliverEvent(mouse(T::leftMouseDown, {20, 20}, s.window));
    clock.advance(0.1);
    pump();
    s.window->deliverEvent(mouse(T::leftMouseUp, {20, 20}, s.window));
    // Runs well past the minimum duration after the release, to show that the early release
    // cancelled the wait and no late start follows.
    clock.advance(1);
    pump();
    EXPECT_TRUE(s.target->states.empty());
}

TEST(NSGestureRecognizer, ADelegateMayRefuseAndTheTargetIsWeak) {
    GestureScene s;
    auto click = std::make_shared<NSClickGestureRecognizer>(s.target, record());
    auto refuser = std::make_shared<Refuser>();
    click->setDelegate(refuser);
    s.inner->addGestureRecognizer(click);
    s.press({{20, 20}, {20, 20}});
    EXPECT_TRUE(s.target->states.empty());
    click->setDelegate({});
    // Taken before the target is dropped. Its expiry shows that neither the recognizer nor its
    // action keeps the target alive.
    std::weak_ptr<GestureTarget> weak = s.target;
    s.target.reset();
    EXPECT_TRUE(weak.expired());
    s.press({{20, 20}, {20, 20}});  // recognised, nobody to tell
    EXPECT_EQ(click->view(), s.inner);
}

}  // namespace
