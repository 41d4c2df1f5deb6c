/*
 * Spins an image held in its own sublayer. setRotation() swaps the running animation for one at
 * the new speed, starting from the angle on screen, while layout() keeps the layer centred and at
 * the window's scale.
 */
#include "menu/view/FanIconView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AppKit/NSWindow.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"

FanIconView::FanIconView(std::shared_ptr<NSImage> image) : NSView(CGRectZero), fanLayer_(CALayer::layer()) {
    fanLayer_->setContents(std::move(image));
    fanLayer_->setContentsGravity(kCAGravityResizeAspect);
    setWantsLayer(true);
    if (layer()) layer()->addSublayer(fanLayer_);
}

void FanIconView::setRotation(double rpm) {
    const double speed = std::isnan(rpm) || rpm < 1 ? 0 : std::min(rpm, 6000.0);
    // During the animation only the presentation layer carries the angle on screen, so it is read
    // before the animation is removed.
    auto shown = fanLayer_->presentationLayer();
    double angle = 0;
    if (auto value = (shown ? shown : fanLayer_)->valueForKeyPath("transform.rotation.z")) {
        if (auto number = std::get_if<double>(&*value)) angle = *number;
    }
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    fanLayer_->removeAnimationForKey("fanRotation");
    fanLayer_->setValueForKeyPath("transform.rotation.z", angle);
    if (speed > 0) {
        auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
        spin->setFromValue(angle);
        // A whole turn ends on the angle it began with, so the repeat has no visible seam.
        spin->setToValue(angle - 2 * std::numbers::pi);
        // A speed of 3000 gives 6000 / 3000 x 0.25 = 0.5 seconds a turn.
        spin->setDuration(6000 / speed * 0.25);
        spin->setRepeatCount(HUGE_VALF);
        spin->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
        fanLayer_->addAnimation(spin, "fanRotation");
    }
    CATransaction::commit();
}

void FanIconView::layout() {
    NSView::layout();
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    const CGRect b = bounds();
    // A rotated layer's frame is the box around it, so size and centre are set separately here.
    fanLayer_->setBounds({{0, 0}, b.size});
    fanLayer_->setPosition({CGRectGetMidX(b), CGRectGetMidY(b)});
    auto host = window();
    fanLayer_->setContentsScale(host ? host->backingScaleFactor() : 2.0);
    CATransaction::commit();
}
