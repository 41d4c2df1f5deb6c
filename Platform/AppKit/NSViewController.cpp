/*
 * Makes the controller's view on first request and keeps the view's weak link back to its
 * controller in step, so an unhandled event goes from view to controller to superview.
 */
#include "AppKit/NSViewController.h"

#include "AppKit/NSView.h"

NSViewController::~NSViewController() = default;

std::shared_ptr<NSResponder> NSViewController::nextResponder() const {
    return view_ ? view_->responderAfterController() : NSResponder::nextResponder();
}

const std::shared_ptr<NSView>& NSViewController::view() {
    if (!view_ && !loading_) {
        // loadView may ask for the view itself; it gets none until made.
        loading_ = true;
        loadView();
        loading_ = false;
        // Covers a loadView override that sets no view, so viewDidLoad runs with one in place.
        if (!view_) setView(NSView::create());
        viewDidLoad();
    }
    return view_;
}

void NSViewController::setView(std::shared_ptr<NSView> view) {
    if (view_ == view) return;
    if (view_) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(self<NSViewController>());
}

void NSViewController::loadView() { setView(NSView::create()); }
