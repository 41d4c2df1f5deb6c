/*
 * Each accessor makes its subview on the first call and returns the same one afterwards, so the
 * constructor, layout() and outside callers all reach one instance whatever the order of calls.
 */
#include "menu/view/CpuDataSubView.h"

#include "AppKit/NSFont.h"
#include "NSView/FrameGeometry.h"
#include "NSView/ViewLayer.h"

CpuDataSubView::CpuDataSubView(CGRect frame) : ZrFlipView(frame) {
    addSubview(colorView());
    addSubview(titleLabel());
    addSubview(valueLabel());
}

const std::shared_ptr<NSView>& CpuDataSubView::colorView() {
    if (colorView_) return colorView_;
    colorView_ = NSView::create();
    zr::setCornerRadius(*colorView_, 2, true);
    return colorView_;
}

const std::shared_ptr<NSTextField>& CpuDataSubView::titleLabel() {
    if (titleLabel_) return titleLabel_;
    titleLabel_ = NSTextField::labelWithString("");
    titleLabel_->setFont(NSFont::systemFontOfSize(10));
    return titleLabel_;
}

const std::shared_ptr<NSTextField>& CpuDataSubView::valueLabel() {
    if (valueLabel_) return valueLabel_;
    valueLabel_ = NSTextField::labelWithString("");
    valueLabel_->setFont(NSFont::systemFontOfSize(10));
    valueLabel_->setAlignment(NSTextAlignment::right);
    return valueLabel_;
}

void CpuDataSubView::layout() {
    ZrFlipView::layout();
    // All three parts are centred on this one line, so labels of different heights still sit level
    // with the swatch.
    const CGFloat middle = bounds().size.height / 2;
    auto& swatch = *colorView();
    auto& title = *titleLabel();
    auto& value = *valueLabel();
    zr::sizeIs(swatch, 10, 10);
    zr::setCenterY(swatch, middle);
    title.sizeToFit();
    zr::leftSpaceTo(title, swatch, 3);
    zr::setCenterY(title, middle);
    // Sized before it is placed, because its left edge follows from its width: a 30-point label in
    // a 100-point row starts at 70.
    value.sizeToFit();
    zr::right(value, bounds().size.width);
    zr::setCenterY(value, middle);
}
