/*
 * Hands the current image to the layer with implicit animations off, so successive frames do not
 * cross-fade.
 */
#include "Base/FunctionIconImageView.h"

#include "QuartzCore/CATransaction.h"

void FunctionIconImageView::updateLayer() {
    if (!layer()) return;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer()->setContentsGravity(kCAGravityResizeAspect);
    layer()->setContents(image_);
    CATransaction::commit();
}
