/*
 * Turns wheel movement into sideways scrolling when the document is a collection view with a
 * horizontal flow layout, and leaves other documents and null events to the base class. Since it
 * moves the bounds itself, it also posts the live-scroll notification in the scroll view's name.
 */
#include "ZrCollectionView/ZrCollectionClipView.h"

#include <cmath>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSEvent.h"
#include "AppKit/NSScrollView.h"
#include "Foundation/NSNotification.h"

namespace {

bool scrollsHorizontally(const std::shared_ptr<NSView>& document) {
    auto collection = std::dynamic_pointer_cast<NSCollectionView>(document);
    auto flow = collection ? std::dynamic_pointer_cast<NSCollectionViewFlowLayout>(collection->collectionViewLayout())
                           : nullptr;
    return flow && flow->scrollDirection() == NSCollectionViewScrollDirection::horizontal;
}

}  // namespace

void ZrCollectionClipView::scrollWheel(const std::shared_ptr<NSEvent>& e) {
    if (!e || !scrollsHorizontally(documentView())) {
        NSClipView::scrollWheel(e);
        return;
    }
    CGFloat dx = e->scrollingDeltaX(), dy = e->scrollingDeltaY();
    // The larger movement wins, and a tie goes to the vertical one.
    CGFloat delta = std::fabs(dx) > std::fabs(dy) ? dx : dy;
    delta *= e->hasPreciseScrollingDeltas() ? 1 : kLineScroll;
    CGRect proposed = bounds();
    // A positive delta moves left: from x = 100, a line wheel delta of -2 becomes -40 points and
    // proposes x = 140.
    proposed.origin.x -= delta;
    // Kept within the document, as every other way of scrolling is: the
    // content cannot be wheeled out of sight.
    setBoundsOrigin(constrainBoundsRect(proposed).origin);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSScrollViewDidLiveScrollNotification,
                                                                Any(superview()));
}
