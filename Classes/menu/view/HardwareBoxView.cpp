/*
 * Assembles a rounded card from a background, chosen by system version, and a content view inside
 * it that receives the tile's subviews. A pointer event travels from the tracker to the virtual
 * mouseHover(), so a subclass's override runs and can pass it on to the stored handler.
 */
#include "menu/view/HardwareBoxView.h"

#include "AppKit/NSGlassEffectView.h"
#include "AppKit/NSVisualEffectView.h"
#include "Foundation/NSProcessInfo.h"
#include "NSView/MouseTracker.h"
#include "NSView/ViewLayer.h"

namespace {
constexpr CGFloat kCardRadius = 20;
}

HardwareBoxView::HardwareBoxView(CGRect frame) : ZrFlipView(frame) { addSubview(bgView()); }

void HardwareBoxView::attachHoverTracker() {
    // The tracker holds the card weakly and hands it back to the handler.
    zr::setMouseTracking(*this, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingInVisibleRect,
                         [](NSView& view, zr::ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>&) {
                             // The cast holds because the tracker is attached to this card and
                             // hands the same view back. A phase other than entered counts as
                             // leaving.
                             static_cast<HardwareBoxView&>(view).mouseHover(phase ==
                                                                            zr::ZrMouseTrackingPhase::entered);
                         });
}

void HardwareBoxView::mouseHover(bool hover) {
    if (mouseHoverHandler_) mouseHoverHandler_(hover);
}

const std::shared_ptr<NSView>& HardwareBoxView::bgView() {
    if (bgView_) return bgView_;
    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0})) {
        auto glass = std::make_shared<NSGlassEffectView>();
        glass->setStyle(NSGlassEffectViewStyle::clear);
        glass->setTintColor(nullptr);
        glass->setCornerRadius(kCardRadius);
        // Glass takes its content through setContentView(), while the effect view below takes it
        // as an ordinary subview. Either way contentView() ends up inside the background.
        glass->setContentView(contentView());
        bgView_ = glass;
    } else {
        auto effect = std::make_shared<NSVisualEffectView>();
        effect->setMaterial(NSVisualEffectMaterial::popover);
        effect->setBlendingMode(NSVisualEffectBlendingMode::withinWindow);
        zr::setCornerRadius(*effect, kCardRadius, true);
        effect->addSubview(contentView());
        bgView_ = effect;
    }
    return bgView_;
}

const std::shared_ptr<GlassEdgeHighlightView>& HardwareBoxView::contentView() {
    if (!contentView_) contentView_ = GlassEdgeHighlightView::create();
    return contentView_;
}

void HardwareBoxView::addSubview(const std::shared_ptr<NSView>& view) {
    // The constructor evaluates bgView() before calling this, so bgView_ already matches and the
    // background goes to the card, not into its own content view.
    if (view && view == bgView_)
        ZrFlipView::addSubview(view);
    else
        contentView()->addSubview(view);
}

void HardwareBoxView::layout() {
    ZrFlipView::layout();
    bgView()->setFrame(bounds());
    // The background must be sized first, since the content view copies its new bounds.
    contentView()->setFrame(bgView()->bounds());
}
