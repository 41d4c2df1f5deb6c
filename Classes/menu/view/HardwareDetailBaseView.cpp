/*
 * Lays out a page with a title and subtitle at the top and gives derived pages the means to set
 * the texts and fit a chart beneath them. The constructor makes both labels while the text fields
 * are still empty, so showTexts() has to update field and label together. placeChart() reads the
 * label positions that layout() leaves behind, so it depends on layout() having run.
 */
#include "menu/view/HardwareDetailBaseView.h"

#include <algorithm>

#include "AppKit/NSFont.h"
#include "NSView/FrameGeometry.h"

HardwareDetailBaseView::HardwareDetailBaseView(CGRect frame) : ZrFlipView(frame) {
    addSubview(titleLabel());
    addSubview(subTitleLabel());
}

const std::shared_ptr<NSTextField>& HardwareDetailBaseView::titleLabel() {
    if (titleLabel_) return titleLabel_;
    titleLabel_ = NSTextField::labelWithString(title_);
    titleLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    titleLabel_->setFont(NSFont::systemFontOfSize(15, NSFontWeightMedium));
    titleLabel_->setTextColor(NSColor::labelColor());
    return titleLabel_;
}

const std::shared_ptr<NSTextField>& HardwareDetailBaseView::subTitleLabel() {
    if (subTitleLabel_) return subTitleLabel_;
    subTitleLabel_ = NSTextField::labelWithString(subTitle_);
    subTitleLabel_->setFont(NSFont::systemFontOfSize(11));
    subTitleLabel_->setTextColor(NSColor::secondaryLabelColor());
    return subTitleLabel_;
}

void HardwareDetailBaseView::layout() {
    ZrFlipView::layout();
    auto& title = *titleLabel();
    auto& subTitle = *subTitleLabel();
    title.sizeToFit();
    subTitle.sizeToFit();
    zr::originIs(title, 20, 30);
    zr::x(subTitle, title);
    zr::topSpaceTo(subTitle, title, 10);
}

void HardwareDetailBaseView::placeChart(NSView& chart) {
    // On a page of 400 by 300 with the subtitle ending at y 75, the chart is 400 - 40 = 360 wide
    // and 300 - 75 - 30 = 195 high. It starts at y 85 and ends at 280, which leaves the bottom
    // margin of 20.
    const CGFloat subTitleBottom = zr::bottom(*subTitleLabel());
    const CGSize page = bounds().size;
    // A page smaller than its texts gets an empty chart, not a negative one.
    zr::sizeIs(chart, std::max<CGFloat>(0, page.width - 2 * zr::x(*titleLabel())),
               std::max<CGFloat>(0, page.height - subTitleBottom - 30));
    zr::setCenterX(chart, page.width / 2);
    zr::setY(chart, subTitleBottom + 10);
}

void HardwareDetailBaseView::showTexts(std::string title, std::string subTitle) {
    setTitle(std::move(title));
    // The label reads the field because the parameter has been moved from by now.
    titleLabel()->setStringValue(title_);
    setNeedsLayout(true);
    setSubTitle(std::move(subTitle));
    subTitleLabel()->setStringValue(subTitle_);
}
