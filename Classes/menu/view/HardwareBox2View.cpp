/*
 * Shows a dark translucent box whose content view takes a faint tint on hover. The constructor
 * builds the background with the content view already inside it, and later subviews are routed
 * into that content view. layout() stretches both over the box, and setHover() animates the
 * content layer's colour.
 */
#include "menu/view/HardwareBox2View.h"

#include "NSView/ViewLayer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "menu/view/LayerTransition.h"
#include "ZrKit/AppInfo.h"

HardwareBox2View::HardwareBox2View(CGRect frame) : ZrFlipView(frame) { addSubview(bgView()); }

const std::shared_ptr<NSVisualEffectView>& HardwareBox2View::bgView() {
    if (bgView_) return bgView_;
    bgView_ = std::make_shared<NSVisualEffectView>();
    zr::setCornerRadius(*bgView_, 20, true);
    bgView_->setMaterial(NSVisualEffectMaterial::dark);
    bgView_->setState(NSVisualEffectState::active);
    bgView_->setBlendingMode(NSVisualEffectBlendingMode::behindWindow);
    bgView_->setAlphaValue(0.6);
    bgView_->addSubview(contentView());
    return bgView_;
}

const std::shared_ptr<GlassEdgeHighlightView>& HardwareBox2View::contentView() {
    if (!contentView_) contentView_ = GlassEdgeHighlightView::create();
    return contentView_;
}

void HardwareBox2View::addSubview(const std::shared_ptr<NSView>& view) {
    // During construction bgView() has stored its pointer before this comparison runs, so the
    // background attaches to the box itself. Sending it to the content view would make it a child
    // of its own descendant.
    if (view && view == bgView_)
        ZrFlipView::addSubview(view);
    else
        contentView()->addSubview(view);
}

void HardwareBox2View::layout() {
    ZrFlipView::layout();
    bgView()->setFrame(bounds());
    contentView()->setFrame(bgView()->bounds());
}

void HardwareBox2View::setHover(bool hover) {
    auto layer = contentView()->layer();
    if (!layer) return;
    // The theme is read on each call that turns the hover on, so a theme change shows the next
    // time the box lights up.
    CGColor target = !hover              ? CGColor{0, 0, 0, 0}
                     : SystemIsDarkTheme() ? CGColor{1, 1, 1, 0.2}
                                           : CGColor{0, 0, 0, 0.2};

    animateLayerValue(*layer, "backgroundColor", "backgroundColor", CAValue{target}, 0.6,
                      kCAMediaTimingFunctionDefault);
}
