/*
 * Keeps one border layer in step with the row: its visibility follows the selection, its geometry
 * the bounds.
 */
#include "Base/BaseTableRowView.h"

#include "Base/SelectionLayer.h"

BaseTableRowView::BaseTableRowView(CGRect frame) : NSTableRowView(frame) {
    zr::attachSelectionLayer(*this, borderLayer());
}

const std::shared_ptr<BorderLayer>& BaseTableRowView::borderLayer() {
    if (!borderLayer_) borderLayer_ = zr::makeSelectionLayer();
    return borderLayer_;
}

void BaseTableRowView::setSelected(bool on) {
    NSTableRowView::setSelected(on);
    // Going through the accessor means a layer is there even after the stored one was reset.
    borderLayer()->setHidden(!on);
}

void BaseTableRowView::layout() {
    NSTableRowView::layout();
    zr::fitSelectionLayer(*borderLayer(), bounds());
}
