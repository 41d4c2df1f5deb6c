/*
 * Makes a title bar whose label is created on demand and re-centred on each layout pass.
 */
#include "Base/WebTitleView.h"

#include "NSView/FrameGeometry.h"
#include "ZrKit/KitFonts.h"

std::shared_ptr<WebTitleView> WebTitleView::create(CGRect frame) {
    auto view = std::make_shared<WebTitleView>(frame);
    // The constructor alone does not put the label in the view tree.
    view->addSubview(view->titleLabel());
    return view;
}

const std::shared_ptr<NSTextField>& WebTitleView::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = NSTextField::labelWithString("");
        titleLabel_->setFont(Font(15));
    }
    return titleLabel_;
}

void WebTitleView::layout() {
    ZrFlipView::layout();
    // Fits the label to its current text first, so that centring uses the final size.
    titleLabel()->sizeToFit();
    zr::centerEqualToSuper(*titleLabel());
}
