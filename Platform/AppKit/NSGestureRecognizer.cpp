/*
 * Turns a press, its drags and its release into click, pan and press-and-hold gestures. The base
 * class records the start and latest points in window coordinates and whether the button is down;
 * each subclass calls it first, then judges the distance, click count or elapsed time. State
 * changes then go through setState, which can refuse a start and calls the target's action. The
 * press recogniser also depends on a delayed main-queue block, which must find its own press still
 * current.
 */
#include "AppKit/NSGestureRecognizer.h"

#include <cmath>

#include "AppKit/NSView.h"
#include "Dispatch/DispatchQueue.h"

namespace {

// How far a click may wander and a pan must travel.
constexpr CGFloat kClickSlop = 4;

CGFloat distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void NSGestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    // While still possible there is nothing to undo, since setState refuses a start when disabled.
    // A gesture under way is cancelled, which the target hears about; other states fail silently.
    if (!on && state_ != NSGestureRecognizerState::possible) {
        bool active = state_ == NSGestureRecognizerState::began || state_ == NSGestureRecognizerState::changed;
        setState(active ? NSGestureRecognizerState::cancelled : NSGestureRecognizerState::failed);
    }
}

CGPoint NSGestureRecognizer::locationInView(const std::shared_ptr<NSView>& view) const {
    return view ? view->convertPointFromView(last_, nullptr) : last_;
}

void NSGestureRecognizer::mouseDown(const std::shared_ptr<NSEvent>& e) {
    start_ = last_ = e->locationInWindow();
    pressing_ = true;
}

void NSGestureRecognizer::mouseDragged(const std::shared_ptr<NSEvent>& e) { last_ = e->locationInWindow(); }

void NSGestureRecognizer::mouseUp(const std::shared_ptr<NSEvent>& e) {
    last_ = e->locationInWindow();
    pressing_ = false;
    // A gesture that failed during the press becomes possible again at release, so the next press
    // can be recognised.
    if (state_ == NSGestureRecognizerState::failed) state_ = NSGestureRecognizerState::possible;
}

void NSGestureRecognizer::setState(NSGestureRecognizerState state) {
    using S = NSGestureRecognizerState;
    // Holding a strong reference keeps the recogniser alive while the delegate and the action run.
    auto self = this->self<NSGestureRecognizer>();
    // Only the first step out of possible is gated, so the delegate is not asked again for changed
    // or for the end of a pan. A refusal fails the gesture without calling the action.
    if (state_ == S::possible && (state == S::began || state == S::ended)) {
        auto d = delegate_.lock();
        if (!enabled_ || (d && self && !d->gestureRecognizerShouldBegin(self))) {
            state_ = S::failed;
            return;
        }
    }
    state_ = state;
    if (state == S::began || state == S::changed || state == S::ended || state == S::cancelled)
        if (auto target = target_.lock(); target && action_ && self) action_(*target, self);
    // A finished gesture waits in its final state until the button is up.
    if ((state == S::ended || state == S::cancelled) && !pressing_) state_ = S::possible;
}

void NSClickGestureRecognizer::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    NSGestureRecognizer::mouseDragged(e);
    if (state() == NSGestureRecognizerState::possible && distance(start_, last_) > kClickSlop)
        setState(NSGestureRecognizerState::failed);
}

void NSClickGestureRecognizer::mouseUp(const std::shared_ptr<NSEvent>& e) {
    // Read before the base call, which turns failed back into possible; otherwise a click that had
    // wandered too far would still count.
    bool possible = state() == NSGestureRecognizerState::possible;
    NSGestureRecognizer::mouseUp(e);
    auto v = view();
    bool inside = v && v->mouseInRect(v->convertPointFromView(last_, nullptr), v->bounds());
    // With two clicks required, a release with click count 1 does nothing, and counts 2 and 3 both
    // fire.
    if (possible && inside && e->clickCount() >= clicks_) setState(NSGestureRecognizerState::ended);
}

CGPoint NSPanGestureRecognizer::translationInView(const std::shared_ptr<NSView>& view) const {
    // Both points are converted before subtracting, so the offset of the view's origin cancels
    // out.
    CGPoint a = view ? view->convertPointFromView(start_, nullptr) : start_;
    CGPoint b = view ? view->convertPointFromView(last_, nullptr) : last_;
    return {b.x - a.x, b.y - a.y};
}

void NSPanGestureRecognizer::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    NSGestureRecognizer::mouseDragged(e);
    auto s = state();
    // A move from (0, 0) to (3, 4) is 5 points and begins the pan; exactly 4 does not. The start
    // point stays at the press, so the first translation already includes this distance.
    if (s == NSGestureRecognizerState::possible && distance(start_, last_) > kClickSlop)
        setState(NSGestureRecognizerState::began);
    else if (s == NSGestureRecognizerState::began || s == NSGestureRecognizerState::changed)
        setState(NSGestureRecognizerState::changed);
}

void NSPanGestureRecognizer::mouseUp(const std::shared_ptr<NSEvent>& e) {
    auto s = state();
    // Clears the pressed flag first, so that setState reports ended and then returns straight to
    // possible.
    NSGestureRecognizer::mouseUp(e);
    if (s == NSGestureRecognizerState::began || s == NSGestureRecognizerState::changed)
        setState(NSGestureRecognizerState::ended);
}

void NSPressGestureRecognizer::mouseDown(const std::shared_ptr<NSEvent>& e) {
    NSGestureRecognizer::mouseDown(e);
    // Numbers this press so its timer can recognise it. Press 1 released early moves the counter
    // to 2, and the old block, still holding 1, does nothing even if a new press is down by then.
    unsigned long press = ++press_;
    std::weak_ptr<NSPressGestureRecognizer> weak = self<NSPressGestureRecognizer>();
    DispatchQueue::main()->asyncAfter(duration_, [weak, press] {
        auto r = weak.lock();
        if (r && r->press_ == press && r->pressing_ && r->state() == NSGestureRecognizerState::possible)
            r->setState(NSGestureRecognizerState::began);
    });
}

void NSPressGestureRecognizer::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    NSGestureRecognizer::mouseDragged(e);
    auto s = state();
    // The movement limit applies only until the hold is recognised; after that, each drag reports
    // changed, however far it goes.
    if (s == NSGestureRecognizerState::possible && distance(start_, last_) > allowable_)
        setState(NSGestureRecognizerState::failed);
    else if (s == NSGestureRecognizerState::began || s == NSGestureRecognizerState::changed)
        setState(NSGestureRecognizerState::changed);
}

void NSPressGestureRecognizer::mouseUp(const std::shared_ptr<NSEvent>& e) {
    auto s = state();
    NSGestureRecognizer::mouseUp(e);
    ++press_;
    if (s == NSGestureRecognizerState::began || s == NSGestureRecognizerState::changed)
        setState(NSGestureRecognizerState::ended);
}
