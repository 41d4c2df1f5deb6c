#pragma once
// Owner of one view and its life cycle: the view is made on first request
// (loadView, then viewDidLoad), is told when it appears and disappears with
// its window, and reports its layout passes (viewWillLayout, viewDidLayout).
// The controller owns its view; the view knows its controller weakly and
// puts it next in the responder chain. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSResponder.h"
#include "CoreGraphics/CGGeometry.h"

class NSView;

class NSViewController : public NSResponder {
public:
    std::string className() const override { return "NSViewController"; }
    ~NSViewController() override;

    // The responder after the controller: its view's superview (or window).
    std::shared_ptr<NSResponder> nextResponder() const override;

    // The view, loaded first when it is not yet.
    const std::shared_ptr<NSView>& view();
    void setView(std::shared_ptr<NSView> view);
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void loadViewIfNeeded() { (void)view(); }

    // Makes the view; the base makes a plain view with an empty frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    virtual void viewWillLayout() {}
    virtual void viewDidLayout() {}

    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title) { title_ = std::move(title); }
    CGSize preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(CGSize size) { preferredContentSize_ = size; }

private:
    std::shared_ptr<NSView> view_;
    std::string title_;
    CGSize preferredContentSize_{};
    bool loading_ = false;
};
