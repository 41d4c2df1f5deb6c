/*
 * Builds an explicit animation from the value on screen and then moves the model to the target
 * with implicit actions off. Both halves are needed: without the model change the layer would fall
 * back to its old value once the animation is removed.
 */
#include "menu/view/LayerTransition.h"

#include <variant>

#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CATransaction.h"

void animateLayerValue(CALayer& layer, const std::string& keyPath, const std::string& key, const CAValue& to,
                       double duration, const std::string& timingName) {
    auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
    auto shown = layer.presentationLayer();
    // Must be read before the model changes below; without a presentation layer it would otherwise
    // equal the target.
    auto from = shown ? shown->valueForKeyPath(keyPath) : layer.valueForKeyPath(keyPath);
    // A property never set (a layer without a background colour) gives no
    // starting value.
    if (from && std::holds_alternative<std::monostate>(*from)) from.reset();
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setDuration(duration);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(timingName));

    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer.setValueForKeyPath(keyPath, to);
    CATransaction::commit();
    layer.addAnimation(animation, key);
}
