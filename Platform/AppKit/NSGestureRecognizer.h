#pragma once
// Gesture recognisers attached to views: the window feeds them the left
// button's press, drags and release ahead of the view, and each one moves
// through its states, calling its action on its (weak) target at each
// recognised step. Click: press and release inside without moving; pan:
// a drag beyond a few points; press: held still for the minimum duration
// (timed on the main queue, so on the process clock). Main thread only.

#include <functional>
#include <memory>

#include "AppKit/NSEvent.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSView;
class NSGestureRecognizer;

enum class NSGestureRecognizerState : long { possible = 0, began = 1, changed = 2, ended = 3, cancelled = 4, failed = 5 };
inline constexpr NSGestureRecognizerState NSGestureRecognizerStateRecognized = NSGestureRecognizerState::ended;

using NSGestureAction = std::function<void(NSObject& target, const std::shared_ptr<NSGestureRecognizer>& sender)>;

class NSGestureRecognizerDelegate {
public:
    virtual ~NSGestureRecognizerDelegate() = default;
    // Asked before a recogniser leaves the possible state; false fails it.
    virtual bool gestureRecognizerShouldBegin(const std::shared_ptr<NSGestureRecognizer>&) { return true; }
};

class NSGestureRecognizer : public NSObject {
public:
    NSGestureRecognizer(const std::shared_ptr<NSObject>& target, NSGestureAction action)
        : target_(target), action_(std::move(action)) {}
    std::string className() const override { return "NSGestureRecognizer"; }

    NSGestureRecognizerState state() const { return state_; }
    std::shared_ptr<NSView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    std::weak_ptr<NSGestureRecognizerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NSGestureRecognizerDelegate> d) { delegate_ = std::move(d); }
    // The last event's location in `view`'s coordinates (the window's when null).
    CGPoint locationInView(const std::shared_ptr<NSView>& view) const;

    // The window's feed.
    virtual void mouseDown(const std::shared_ptr<NSEvent>& e);
    virtual void mouseDragged(const std::shared_ptr<NSEvent>& e);
    virtual void mouseUp(const std::shared_ptr<NSEvent>& e);
    // Set by the view it is added to.
    void setView(const std::shared_ptr<NSView>& view) { view_ = view; }

protected:
    // Moves to `state`, asking the delegate before beginning or being
    // recognised, and calls the action for began, changed and ended; a
    // finished gesture goes back to possible.
    void setState(NSGestureRecognizerState state);
    CGPoint start_{}, last_{};
    bool pressing_ = false;

private:
    std::weak_ptr<NSObject> target_;
    NSGestureAction action_;
    std::weak_ptr<NSView> view_;
    std::weak_ptr<NSGestureRecognizerDelegate> delegate_;
    NSGestureRecognizerState state_ = NSGestureRecognizerState::possible;
    bool enabled_ = true;
};

class NSClickGestureRecognizer : public NSGestureRecognizer {
public:
    using NSGestureRecognizer::NSGestureRecognizer;
    std::string className() const override { return "NSClickGestureRecognizer"; }
    long numberOfClicksRequired() const { return clicks_; }
    void setNumberOfClicksRequired(long n) { clicks_ = n; }
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;

private:
    long clicks_ = 1;
};

class NSPanGestureRecognizer : public NSGestureRecognizer {
public:
    using NSGestureRecognizer::NSGestureRecognizer;
    std::string className() const override { return "NSPanGestureRecognizer"; }
    // How far the pointer moved since the press, in `view`'s coordinates.
    CGPoint translationInView(const std::shared_ptr<NSView>& view) const;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;
};

class NSPressGestureRecognizer : public NSGestureRecognizer {
public:
    using NSGestureRecognizer::NSGestureRecognizer;
    std::string className() const override { return "NSPressGestureRecognizer"; }
    double minimumPressDuration() const { return duration_; }
    void setMinimumPressDuration(double s) { duration_ = s; }
    CGFloat allowableMovement() const { return allowable_; }
    void setAllowableMovement(CGFloat d) { allowable_ = d; }
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;

private:
    double duration_ = 0.5;
    CGFloat allowable_ = 10;
    unsigned long press_ = 0;
};
