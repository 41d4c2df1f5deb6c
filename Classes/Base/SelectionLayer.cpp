/*
 * Makes the hidden selection frame, attaches it to a view's layer and resizes it to given bounds.
 */
#include "Base/SelectionLayer.h"

#include "NSView/ViewLayer.h"
#include "QuartzCore/CATransaction.h"

namespace zr {

std::shared_ptr<BorderLayer> makeSelectionLayer() {
    auto layer = BorderLayer::create();
    layer->setHidden(true);
    layer->setCornerRadius(15);
    layer->setIsGradient(false);
    layer->updateColor();
    return layer;
}

void attachSelectionLayer(NSView& view, const std::shared_ptr<BorderLayer>& layer) {
    view.setWantsLayer(true);
    // Layer backing is requested first, since the view may have no layer to attach to before that.
    if (view.layer()) view.layer()->addSublayer(layer);
    setCornerRadius(view, layer->cornerRadius(), true);
}

void fitSelectionLayer(CALayer& layer, CGRect bounds) {
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer.setFrame(bounds);
    CATransaction::commit();
}

}  // namespace zr
