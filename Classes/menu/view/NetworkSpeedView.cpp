/*
 * Keeps one rate line in shape: on each layout the icon gets a fixed 13 by 13 box, and the text is
 * placed 3 points beside it.
 */
#include "menu/view/NetworkSpeedView.h"

#include "menu/view/TileText.h"
#include "NSView/FrameGeometry.h"

NetworkSpeedView::NetworkSpeedView(CGRect frame) : ZrFlipView(frame), iconView_(std::make_shared<NSImageView>()) {
    iconView_->setImageScaling(NSImageScaling::proportionallyDown);
    addSubview(iconView_);
    addSubview(titleLabel());
}

const std::shared_ptr<NSTextField>& NetworkSpeedView::titleLabel() {
    if (!titleLabel_) titleLabel_ = tile::label("", 15, NSFontWeightMedium);
    return titleLabel_;
}

void NetworkSpeedView::layout() {
    ZrFlipView::layout();
    zr::centerYEqualToSuper(zr::sizeIs(*iconView_, 13, 13));
    auto& title = *titleLabel();
    // Measured afresh, because the rate text changes length between updates.
    title.sizeToFit();
    zr::centerYEqualToSuper(zr::leftSpaceTo(title, *iconView_, 3));
}
