#pragma once
// A controller whose view scrolls a flipped content view that grows with
// its subviews: at every layout the content is as wide as the view and
// tall enough for its lowest subview plus a bottom margin, never shorter
// than the view. Subclasses add their subviews to contentView. Main thread
// only.

#include <memory>

#include "AppKit/NSScrollView.h"
#include "Base/BaseViewController.h"
#include "ZrFlipView/ZrFlipView.h"

class BaseScrollViewController : public BaseViewController {
public:
    std::string className() const override { return "BaseScrollViewController"; }

    // Free space kept below the lowest subview of the content.
    CGFloat bottomMinMargin() const { return bottomMinMargin_; }
    void setBottomMinMargin(CGFloat margin) { bottomMinMargin_ = margin; }
    // The controller's view, scrolling contentView.
    const std::shared_ptr<NSScrollView>& scrollView();
    void setScrollView(std::shared_ptr<NSScrollView> scrollView) { scrollView_ = std::move(scrollView); }
    const std::shared_ptr<ZrFlipView>& contentView();
    void setContentView(std::shared_ptr<ZrFlipView> contentView) { contentView_ = std::move(contentView); }

    void loadView() override;
    void viewDidLayout() override;

private:
    CGFloat bottomMinMargin_ = 40;
    std::shared_ptr<NSScrollView> scrollView_;
    std::shared_ptr<ZrFlipView> contentView_;
};
