/*
 * Shows a disk's name, sizes and used share in a tile. setDisk() passes the values to
 * showVolume(), which writes the texts, sets the ring and asks for a layout. layout() works
 * outwards from the icon: the ring below it, the available space beside the ring, the total under
 * that.
 */
#include "menu/view/DiskView.h"

#include "menu/view/TileText.h"
#include "NSView/FrameGeometry.h"
#include "ZrKit/ByteCountText.h"

void DiskView::setUp() {
    HardwareBaseView::setUp();
    setupUI();
}

void DiskView::setupUI() {
    addSubview(totalLabel());
    addSubview(useableLabel());
    addSubview(progressView());
    setIcon("externaldrive");
}

const std::shared_ptr<NSTextField>& DiskView::totalLabel() {
    if (!totalLabel_) totalLabel_ = tile::label("", 9);
    return totalLabel_;
}

const std::shared_ptr<NSTextField>& DiskView::useableLabel() {
    if (!useableLabel_) useableLabel_ = tile::label("", kUseableFontSize, NSFontWeightMedium);
    return useableLabel_;
}

const std::shared_ptr<ProgressCircleView>& DiskView::progressView() {
    if (!progressView_) progressView_ = ProgressCircleView::create();
    return progressView_;
}

void DiskView::setDisk(std::shared_ptr<Disk> disk) {
    disk_ = std::move(disk);
    if (disk_) showVolume(disk_->name(), disk_->total(), disk_->free());
}

void DiskView::showVolume(const std::string& name, std::uint64_t total, std::uint64_t free) {
    setTitle(name);
    totalLabel()->setStringValue(tile::formatted("Total: %@", zr::fileSizeString(total, NSByteCountFormatterUseAll)));
    useableLabel()->setStringValue(tile::formatted("Available: %@", zr::fileSizeString(free, NSByteCountFormatterUseAll)));
    // Both tests come before the subtraction: the sizes are unsigned, so a free figure above the
    // total would wrap to a huge number. A total of 500 with 125 free gives 0.75.
    const double used = total == 0 || free > total ? 0 : static_cast<double>(total - free) / static_cast<double>(total);
    progressView()->setProgress(used);
    progressView()->setNeedsDisplay(true);
    setNeedsLayout(true);
}

void DiskView::layout() {
    HardwareBaseView::layout();
    auto& icon = *iconView();
    auto& ring = *progressView();
    auto& useable = *useableLabel();
    auto& total = *totalLabel();
    zr::x(zr::topSpaceTo(zr::sizeIs(ring, 40, 40), icon, 10), icon);
    // The room ends at a right margin as wide as the icon's left one. In a tile 160 wide with the
    // icon at 15, the ring ends at 55 and the label gets 160 - 15 - 65 = 80 points.
    fitUseable(bounds().size.width - icon.frame().origin.x - (CGRectGetMaxX(ring.frame()) + 10));
    zr::offsetY(zr::centerY(zr::leftSpaceTo(useable, ring, 10), ring), -8);
    total.sizeToFit();
    zr::topSpaceTo(zr::x(total, useable), useable, 3);
}

// The free space in the tile's own size, unless its widest readings would
// run past the tile's right margin: those step down until they fit.
void DiskView::fitUseable(CGFloat room) {
    auto& useable = *useableLabel();
    auto sizeTo = [&](CGFloat size) {
        if (!useable.font() || useable.font()->pointSize() != size)
            useable.setFont(NSFont::systemFontOfSize(size, NSFontWeightMedium));
        useable.sizeToFit();
    };
    // Each pass starts from the full size, so the text grows back once a shorter reading fits.
    CGFloat size = kUseableFontSize;
    sizeTo(size);
    // The padding on both sides is taken off, so the text alone is measured against the room. At
    // the smallest size the loop stops even if the text is still too wide.
    while (useable.frame().size.width - 2 * NSTextField::kHorizontalPadding > room && size > kSmallestUseableFontSize)
        sizeTo(size -= 0.5);
}
