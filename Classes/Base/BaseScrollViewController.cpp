/*
 * Builds the scroll view and its document on demand, then refits the document at each layout.
 */
#include "Base/BaseScrollViewController.h"

#include <algorithm>

#include "NSView/FrameGeometry.h"

const std::shared_ptr<NSScrollView>& BaseScrollViewController::scrollView() {
    if (!scrollView_) {
        scrollView_ = NSScrollView::create();
        // The document is handed over once, here, so a replacement content view has to be set
        // before the first access.
        scrollView_->setDocumentView(contentView());
    }
    return scrollView_;
}

const std::shared_ptr<ZrFlipView>& BaseScrollViewController::contentView() {
    if (!contentView_) contentView_ = ZrFlipView::create();
    return contentView_;
}

void BaseScrollViewController::loadView() { setView(scrollView()); }

void BaseScrollViewController::viewDidLayout() {
    BaseViewController::viewDidLayout();
    // With the default margin, a 600-high view and a lowest subview ending at 700 give 740; one
    // ending at 500 gives 600.
    CGFloat height = zr::height(*view());
    for (const auto& sub : contentView()->subviews()) height = std::max(height, zr::maxY(*sub) + bottomMinMargin_);
    zr::sizeIs(*contentView(), zr::width(*view()), height);
}
