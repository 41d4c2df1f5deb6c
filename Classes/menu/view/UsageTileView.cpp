/*
 * Shows a reading as a ring, a percentage and an info line. The three views are made on first
 * request and kept, so setup, updates and layout share the same instances. setupUsageUI adds them
 * to the tile; show then fills them and asks for a new layout, as the texts' widths decide their
 * frames.
 */
#include "menu/view/UsageTileView.h"

#include <algorithm>

#include "NSView/FrameGeometry.h"

const std::shared_ptr<NSTextField>& UsageTileView::percentLabel() {
    if (!percentLabel_) percentLabel_ = tile::label("", 15, NSFontWeightMedium);
    return percentLabel_;
}

const std::shared_ptr<NSTextField>& UsageTileView::infoLabel() {
    if (!infoLabel_) {
        infoLabel_ = tile::label("", 9);
        infoLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    }
    return infoLabel_;
}

const std::shared_ptr<ProgressCircleView>& UsageTileView::progressView() {
    if (!progressView_) {
        progressView_ = ProgressCircleView::create();
        progressView_->setNeedsDisplay(true);
    }
    return progressView_;
}

void UsageTileView::setupUsageUI(const std::string& icon, const std::string& title, std::shared_ptr<NSColor> ringColor) {
    addSubview(percentLabel());
    addSubview(infoLabel());
    addSubview(progressView());
    progressView()->setProgressColor(std::move(ringColor));
    setIcon(icon);
    setTitle(title);
}

void UsageTileView::show(const std::string& name, std::int64_t cores, const std::optional<tile::Share>& share) {
    std::string info = name;
    if (cores != 0) info += " · " + tile::countText("%d Cores", cores);
    infoLabel()->setStringValue(info);
    percentLabel()->setStringValue(share ? tile::percentText(share->percent) : "");
    progressView()->setProgress(share ? share->progress : 0);
    progressView()->setNeedsDisplay(true);
    setNeedsLayout(true);
}

void UsageTileView::layout() {
    HardwareBaseView::layout();
    auto& icon = *iconView();
    auto& ring = *progressView();
    auto& percent = *percentLabel();
    auto& info = *infoLabel();
    // Each view is placed from the one before: ring from icon, percentage from ring, info line
    // from percentage. Keep this order.
    zr::topSpaceTo(zr::x(zr::sizeIs(ring, 40, 40), icon), icon, 10);
    percent.sizeToFit();
    zr::offsetY(zr::centerY(zr::leftSpaceTo(percent, ring, 10), ring), -8);
    info.sizeToFit();
    // Cuts the width to what the tile has left: in a tile 200 wide with the percentage at x 70, at
    // most 120. The label then truncates the tail.
    zr::setWidth(info, std::min(zr::width(info), zr::width(*this) - zr::x(percent) - 10));
    zr::topSpaceTo(zr::x(info, percent), percent, 3);
}
