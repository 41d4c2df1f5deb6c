/*
 * Draws a vertical gradient behind other content with a sublayer that the view sizes itself. The
 * constructor runs setupUI() once, and each layout pass fits the layer to the bounds.
 */
#include "Base/BackgroudGradientView.h"

#include "QuartzCore/CATransaction.h"

BackgroudGradientView::BackgroudGradientView(CGRect frame, std::optional<std::vector<CGColor>> colors)
    : ZrFlipView(frame), colors_(std::move(colors)) {
    BackgroudGradientView::setupUI();
}

// Made on first use, so setupUI() and layout() share one layer whichever asks first.
const std::shared_ptr<CAGradientLayer>& BackgroudGradientView::gradientLayer() {
    if (gradientLayer_) return gradientLayer_;
    gradientLayer_ = CAGradientLayer::layer();
    // Unit space of the layer, whose y grows upwards: top to bottom.
    gradientLayer_->setStartPoint({0, 1});
    gradientLayer_->setEndPoint({0, 0});
    gradientLayer_->setOpacity(1);
    return gradientLayer_;
}

void BackgroudGradientView::setupUI() {
    setWantsLayer(true);
    if (layer()) layer()->addSublayer(gradientLayer());
    setAlphaValue(0.7);
    // Without colours the layer gets an empty list.
    gradientLayer()->setColors(colors_.value_or(std::vector<CGColor>{}));
}

void BackgroudGradientView::layout() {
    ZrFlipView::layout();
    // A sublayer animates frame changes by default; with actions disabled the gradient follows a
    // resize at once instead of trailing behind the view.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    gradientLayer()->setFrame(bounds());
    CATransaction::commit();
}
