/*
 * Shows up to two fans in a tile, each as a row with a spinning icon and a number.
 * FanView::setFan() hands the reader's count and list to showFans(), which sets visibility by the
 * count and passes an entry to each shown row. The row then updates its own label and icon.
 * layout() places both rows and the no-fan label whether or not they are hidden.
 */
#include "menu/view/FanView.h"

#include <cstdio>
#include <cstdlib>

#include "menu/view/TileText.h"
#include "NSString/StringLocal.h"
#include "NSView/FrameGeometry.h"

namespace {

// Returns an image or ends the program, so the icon view is not built from null.
std::shared_ptr<NSImage> fanImage() {
    auto image = NSImage::imageNamed("fan_white");
    if (!image) {
        // Shipped with the program: without it the bundle is broken.
        std::fprintf(stderr, "Fatal error: the image \"fan_white\" is missing from the program's resources\n");
        std::abort();
    }
    return image;
}

}  // namespace

FanSubView::FanSubView(CGRect frame) : ZrFlipView(frame), iconView_(std::make_shared<FanIconView>(fanImage())) {
    addSubview(iconView_);
    addSubview(titleLabel());
}

const std::shared_ptr<NSTextField>& FanSubView::titleLabel() {
    if (!titleLabel_) titleLabel_ = tile::label("0 RPM", 15, NSFontWeightMedium);
    return titleLabel_;
}

void FanSubView::setFan(std::optional<FanModel> fan) {
    fan_ = std::move(fan);
    // An empty value is stored, but the number and the icon's rotation stay as they were.
    if (!fan_) return;
    titleLabel()->setStringValue(std::to_string(fan_->speed));
    iconView_->setRotation(static_cast<double>(fan_->speed));
    // The number's width changes with its digits, as from 999 to 1000, so the label must be sized
    // and placed again.
    setNeedsLayout(true);
}

void FanSubView::layout() {
    ZrFlipView::layout();
    zr::centerYEqualToSuper(zr::sizeIs(*iconView_, 13, 13));
    auto& title = *titleLabel();
    title.sizeToFit();
    zr::centerYEqualToSuper(zr::leftSpaceTo(title, *iconView_, 5));
}

void FanView::setUp() {
    HardwareBaseView::setUp();
    setupUI();
}

void FanView::setupUI() {
    addSubview(fan1View());
    addSubview(fan2View());
    addSubview(noFanLabel());
    setIcon("fanblades");
    setTitle("Fan");
    setIsHideMoreButton(true);
}

const std::shared_ptr<FanSubView>& FanView::fan1View() {
    if (!fan1View_) fan1View_ = std::make_shared<FanSubView>();
    return fan1View_;
}

const std::shared_ptr<FanSubView>& FanView::fan2View() {
    if (!fan2View_) fan2View_ = std::make_shared<FanSubView>();
    return fan2View_;
}

const std::shared_ptr<NSTextField>& FanView::noFanLabel() {
    if (!noFanLabel_) {
        noFanLabel_ = tile::label(zr::local("No Built-in Fan"), 14, NSFontWeightRegular, NSColor::secondaryLabelColor());
        // Starts hidden so that the tile does not report a missing fan before the first reading
        // arrives.
        noFanLabel_->setHidden(true);
    }
    return noFanLabel_;
}

void FanView::setFan(std::shared_ptr<Fan> fan) {
    fan_ = std::move(fan);
    if (fan_) showFans(fan_->count(), fan_->fans());
}

void FanView::showFans(std::int64_t count, const std::vector<FanModel>& fans) {
    // A count of 1 shows the first row alone; a count of 0 or less hides both rows and shows the
    // label.
    fan1View()->setHidden(count < 1);
    fan2View()->setHidden(count < 2);
    noFanLabel()->setHidden(count > 0);
    // The list holds one entry per counted fan; a shorter one shows what it has.
    if (count >= 1 && !fans.empty()) fan1View()->setFan(fans[0]);
    if (count >= 2 && fans.size() >= 2) fan2View()->setFan(fans[1]);
}

void FanView::layout() {
    HardwareBaseView::layout();
    auto& first = *fan1View();
    auto& second = *fan2View();
    // The first row is framed before the second, which takes its size, left edge and vertical
    // centre from it.
    zr::frameIs(first, 30, zr::maxY(*iconView()) + 10, zr::width(*this) * 0.5 - 15, 30);
    zr::centerY(zr::leftSpaceTo(zr::size(second, first), first, 10), first);
    noFanLabel()->sizeToFit();
    zr::centerEqualToSuper(*noFanLabel());
}
