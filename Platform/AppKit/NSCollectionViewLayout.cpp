/*
 * Passes a layout's invalidation to its collection view, if any.
 */
#include "AppKit/NSCollectionViewLayout.h"

#include "AppKit/NSCollectionView.h"

void NSCollectionViewLayout::invalidateLayout() {
    if (auto view = collectionView()) view->invalidateLayoutFromLayout(*this);
}
