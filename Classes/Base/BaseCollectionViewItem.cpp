/*
 * Shows selection by hiding or revealing one border layer, which joins the view on load and is
 * refitted to the view's bounds at each layout.
 */
#include "Base/BaseCollectionViewItem.h"

#include "AppKit/NSView.h"
#include "Base/SelectionLayer.h"

const std::shared_ptr<BorderLayer>& BaseCollectionViewItem::borderLayer() {
    if (!borderLayer_) borderLayer_ = zr::makeSelectionLayer();
    return borderLayer_;
}

// If selection arrives before the view loads, this call makes the layer, and viewDidLoad attaches
// that same one.
void BaseCollectionViewItem::setSelected(bool on) {
    NSCollectionViewItem::setSelected(on);
    borderLayer()->setHidden(!on);
}

void BaseCollectionViewItem::viewDidLoad() {
    NSCollectionViewItem::viewDidLoad();
    zr::attachSelectionLayer(*view(), borderLayer());
}

void BaseCollectionViewItem::viewDidLayout() {
    NSCollectionViewItem::viewDidLayout();
    zr::fitSelectionLayer(*borderLayer(), view()->bounds());
}
