#include "AppKit/NSToolTipManager.h"

#include "AppKit/NSEvent.h"
#include "AppKit/NSToolTipWindow.h"
#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"

namespace {

// The view under `point` (window coordinates) or its nearest ancestor that
// has a tip.
std::shared_ptr<NSView> viewWithToolTipAt(NSWindow& window, CGPoint point) {
    auto content = window.contentView();
    if (!content) return nullptr;
    for (auto view = content->hitTest(point); view; view = view->superview())
        if (!view->toolTip().empty()) return view;
    return nullptr;
}

}  // namespace

NSToolTipManager& NSToolTipManager::shared() {
    // Never destroyed: a tip window must not outlive the window registry at exit.
    static auto* manager = new NSToolTipManager();
    return *manager;
}

void NSToolTipManager::windowWillDispatch(NSWindow& window, const NSEvent& event) {
    using T = NSEventType;
    // The tip's own window takes no part.
    if (dynamic_cast<NSToolTipWindow*>(&window)) return;
    switch (event.type()) {
        case T::mouseMoved: pointerAt(window, event.locationInWindow()); break;
        case T::leftMouseDown:
        case T::rightMouseDown:
        case T::otherMouseDown:
        case T::keyDown: dismiss(); break;
        case T::leftMouseDragged:
        case T::rightMouseDragged:
        case T::otherMouseDragged: hide(); break;
        default: break;
    }
}

void NSToolTipManager::pointerAt(NSWindow& window, CGPoint locationInWindow) {
    auto view = window.ignoresMouseEvents() ? nullptr : viewWithToolTipAt(window, locationInWindow);
    screenPoint_ = window.convertPointToScreen(locationInWindow);
    if (view != view_.lock()) {
        reset();
        if (!view) return;
        view_ = view;
        window_ = window.self<NSWindow>();
    }
    // A tip that shows stays while the pointer moves over its view; one that
    // waits waits for the pointer to rest.
    if (tip_ || dismissed_) return;
    startTimer();
}

void NSToolTipManager::startTimer() {
    if (timer_) timer_->invalidate();
    timer_ = NSTimer::timerWithTimeInterval(kInitialDelay, false, [this](const std::shared_ptr<NSTimer>&) {
        timer_.reset();
        show();
    });
    // Also while a control tracks the pointer in the event-tracking mode.
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSRunLoopCommonModes);
}

void NSToolTipManager::show() {
    auto view = view_.lock();
    auto window = window_.lock();
    // The view may have gone, lost its tip or left its window meanwhile.
    if (!view || !window || !window->isVisible() || view->window() != window || view->toolTip().empty() ||
        view->isHiddenOrHasHiddenAncestor()) {
        reset();
        return;
    }
    tip_ = NSToolTipWindow::make(view->toolTip(), {screenPoint_.x, screenPoint_.y - kPointerClearance});
    tip_->orderFront();
}

void NSToolTipManager::hide() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (tip_) {
        // Cleared first: ordering out reports back here.
        auto tip = std::move(tip_);
        tip_.reset();
        tip->orderOut();
    }
}

void NSToolTipManager::dismiss() {
    if (!view_.lock()) return;
    hide();
    dismissed_ = true;
}

void NSToolTipManager::reset() {
    hide();
    view_.reset();
    window_.reset();
    dismissed_ = false;
}

void NSToolTipManager::windowDidOrderOut(const NSWindow& window) {
    if (window_.lock().get() == &window) reset();
}

void NSToolTipManager::toolTipDidChange(NSView& view) {
    if (view_.lock().get() != &view) return;
    if (view.toolTip().empty()) {
        reset();
        return;
    }
    if (tip_) tip_->setText(view.toolTip());
}

std::shared_ptr<NSToolTipWindow> NSToolTipManager::visibleToolTipWindow() const {
    return tip_ && tip_->isVisible() ? tip_ : nullptr;
}
