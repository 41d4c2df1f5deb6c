/*
 * Maps pointer events to a target scale and animates the layer towards it. Entering asks for 1.1,
 * while leaving and cancelling ask for 1.0; all share one animation key, so a quick exit takes
 * over from a growth still running.
 */
#include "menu/view/MenuBottomButtom.h"

#include "QuartzCore/CAMediaTimingFunction.h"
#include "menu/view/LayerTransition.h"

void MenuBottomButtom::mouseEntered(const std::shared_ptr<NSEvent>& e) {
    ZrTipButton::mouseEntered(e);
    applyHoverScale(1.1);
}

void MenuBottomButtom::mouseExited(const std::shared_ptr<NSEvent>& e) {
    ZrTipButton::mouseExited(e);
    applyHoverScale(1.0);
}

void MenuBottomButtom::mouseCancelled(const std::shared_ptr<NSEvent>& e) {
    ZrTipButton::mouseCancelled(e);
    applyHoverScale(1.0);
}

void MenuBottomButtom::applyHoverScale(CGFloat scale) {
    setWantsLayer(true);
    auto layer = this->layer();
    if (!layer) return;
    CGSize size = bounds().size;
    CGPoint anchor = layer->anchorPoint();
    // The layer scales about its anchor point: shift the centre there first.
    CGFloat dx = (0.5 - anchor.x) * size.width;
    CGFloat dy = (0.5 - anchor.y) * size.height;
    CATransform3D target = CATransform3DMakeTranslation(dx, dy, 0);
    target = CATransform3DScale(target, scale, scale, 1);
    // The last translation applies to points first. With anchor (0, 0) and a width of 26, dx is
    // 13: the centre stays at 13 and the right edge goes from 26 to 27.3. At scale 1 the shifts
    // cancel out.
    target = CATransform3DTranslate(target, -dx, -dy, 0);

    animateLayerValue(*layer, "transform", "hoverScale", CAValue{target}, 0.2, kCAMediaTimingFunctionEaseInEaseOut);
}
