/*
 * Builds a tile's header row from an icon, a title and a chevron button, each made on first
 * request by its accessor and then kept. The constructor puts them into the card, setUp() connects
 * the click, and layout() places the row. A hover report goes to the base class first and then
 * fades the chevron, while a click passes the tile itself to the stored closure.
 */
#include "menu/view/HardwareBaseView.h"

#include <cstdio>
#include <cstdlib>

#include "AppKit/NSAnimationContext.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSViewAnimator.h"
#include "NSControl/ButtonFactories.h"
#include "NSView/FrameGeometry.h"

HardwareBaseView::HardwareBaseView(CGRect frame) : HardwareBoxView(frame) {
    addSubview(iconView());
    addSubview(titleLabel());
    addSubview(moreBtn());
}

void HardwareBaseView::setUp() {
    HardwareBoxView::setUp();
    std::weak_ptr<HardwareBaseView> weak = self<HardwareBaseView>();
    // The tile owns the button and the button keeps this closure, so a strong pointer here would
    // form a cycle and the tile would not be freed.
    zr::setClickedHandler(*moreBtn(), [weak](NSControl&) {
        auto tile = weak.lock();
        // The locked pointer keeps the tile alive while the handler runs. Reading the handler at
        // click time lets it be set or replaced after setUp().
        if (tile && tile->moreHandler_) tile->moreHandler_(tile);
    });
}

void HardwareBaseView::setIcon(std::string name) {
    icon_ = std::move(name);
    iconView()->setImage(NSImage::imageNamed(icon_));
}

void HardwareBaseView::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel()->setStringValue(title_);
}

const std::shared_ptr<NSImageView>& HardwareBaseView::iconView() {
    if (iconView_) return iconView_;
    iconView_ = std::make_shared<NSImageView>();
    iconView_->setImageScaling(NSImageScaling::proportionallyDown);
    return iconView_;
}

const std::shared_ptr<NSTextField>& HardwareBaseView::titleLabel() {
    if (titleLabel_) return titleLabel_;
    titleLabel_ = NSTextField::labelWithString("");
    titleLabel_->setTextColor(NSColor::whiteColor());
    titleLabel_->setFont(NSFont::systemFontOfSize(12));
    titleLabel_->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    return titleLabel_;
}

const std::shared_ptr<NSButton>& HardwareBaseView::moreBtn() {
    if (moreBtn_) return moreBtn_;
    auto chevron = NSImage::imageNamed("chevron.right");
    if (!chevron) {
        // Shipped with the program: without it the bundle is broken.
        std::fprintf(stderr, "Fatal error: the image \"chevron.right\" is missing from the program's resources\n");
        std::abort();
    }
    // The click closure needs the tile's owner, which setUp() has.
    moreBtn_ = zr::makeButton(chevron, {});
    moreBtn_->setHidden(true);
    return moreBtn_;
}

void HardwareBaseView::mouseHover(bool hover) {
    HardwareBoxView::mouseHover(hover);
    if (isHideMoreButton_) return;
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext& context) {
        context.setDuration(0.6);
        context.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
        animator(moreBtn()).setHidden(!hover);
    });
}

void HardwareBaseView::layout() {
    HardwareBoxView::layout();
    auto& icon = *iconView();
    auto& title = *titleLabel();
    auto& more = *moreBtn();
    zr::frameIs(icon, 20, 10, 15, 15);
    // The title needs its fitted size before it is centred. The icon starts at x 20 and is 15
    // wide, so the title starts at 40; the icon's middle is at 10 + 7.5 = 17.5, so the chevron, 10
    // high, gets y 12.5.
    title.sizeToFit();
    zr::centerY(zr::leftSpaceTo(title, icon, 5), icon);
    zr::rightSpaceToSuper(zr::centerY(zr::sizeIs(more, 20, 10), icon), 5);
}
