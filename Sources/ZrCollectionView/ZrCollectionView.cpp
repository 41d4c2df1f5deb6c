/*
 * Wraps a collection view in a scroll view and lets clients configure it with closures instead of
 * a delegate class. The wrapper is itself the delegate and data source: each callback goes to its
 * closure if one is set and otherwise returns a default. Scrolling takes another path, in which
 * the clip view posts bounds changes and the wrapper passes them to the scroll handler. Instances
 * should come from `create`, because the constructor only makes the inner views and `setupViews`
 * connects them.
 */
#include "ZrCollectionView/ZrCollectionView.h"

#include "AppKit/NSColor.h"
#include "ZrCollectionView/ZrCollectionClipView.h"

ZrCollectionView::ZrCollectionView(CGRect frame)
    : NSView(frame), collectionView_(NSCollectionView::create()), scrollView_(NSScrollView::create()) {}

// The set-up hands out shared pointers to the view itself, so it runs only after make_shared has
// given the view an owner.
std::shared_ptr<ZrCollectionView> ZrCollectionView::create(CGRect frame) {
    auto view = std::make_shared<ZrCollectionView>(frame);
    view->setupViews();
    return view;
}

// Starts with a zero frame, so the caller or a superview has to size it. The layout is installed
// after the common set-up.
std::shared_ptr<ZrCollectionView> ZrCollectionView::create(std::shared_ptr<NSCollectionViewLayout> layout) {
    auto view = create(CGRectZero);
    view->collectionView_->setCollectionViewLayout(std::move(layout));
    return view;
}

ZrCollectionView::~ZrCollectionView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// Made on first use. Without the bounds notifications switched on here, the scroll handler would
// never be told of any movement.
const std::shared_ptr<ZrCollectionClipView>& ZrCollectionView::clipView() {
    if (!clipView_) {
        clipView_ = ZrCollectionClipView::create();
        clipView_->setPostsBoundsChangedNotifications(true);
    }
    return clipView_;
}

void ZrCollectionView::setupViews() {
    // The custom clip view goes in before the document, because a scroll view keeps its document
    // inside its clip view.
    scrollView_->setContentView(clipView());
    scrollView_->setDocumentView(collectionView_);

    scrollView_->setBorderType(NSBorderType::noBorder);
    scrollView_->setContentInsets({});
    // The scroll view and the collection view both leave their backgrounds clear, so whatever lies
    // behind the wrapper shows through.
    scrollView_->setDrawsBackground(false);
    scrollView_->setScrollerStyle(NSScrollerStyle::overlay);
    scrollView_->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    addSubview(scrollView_);

    auto me = self<ZrCollectionView>();
    collectionView_->setDelegate(std::static_pointer_cast<NSCollectionViewDelegate>(me));
    collectionView_->setDataSource(std::static_pointer_cast<NSCollectionViewDataSource>(me));
    // Together these allow no item or a single one to be selected, never several.
    collectionView_->setAllowsMultipleSelection(false);
    collectionView_->setAllowsEmptySelection(true);
    collectionView_->setSelectable(true);
    collectionView_->setBackgroundColors({NSColor::clearColor()});

    // Filtered to this wrapper's clip view, so other views' bounds changes do not arrive. The
    // closure captures nothing and gets the wrapper as its argument, so it adds no strong
    // reference that would keep the wrapper alive.
    NSNotificationCenter::defaultCenter()->addObserver(
        me,
        [](const std::shared_ptr<NSObject>& observer, const NSNotificationPtr& note) {
            if (auto wrapper = std::dynamic_pointer_cast<ZrCollectionView>(observer))
                wrapper->clipViewBoundsChanged(note);
        },
        NSViewBoundsDidChangeNotification, Any(scrollView_->contentView()));
}

// A missing notification, or one whose object is not a clip view, leaves `clip` null, which fails
// the comparison with the content view and ends the call.
void ZrCollectionView::clipViewBoundsChanged(const std::shared_ptr<NSNotification>& notification) {
    std::shared_ptr<NSClipView> clip;
    if (notification)
        if (auto object = notification->object().asObject()) clip = std::dynamic_pointer_cast<NSClipView>(object);
    if (clip != scrollView_->contentView()) return;
    // The handler receives both inner views, so it can read the scroll position without keeping
    // references to them.
    if (scrollHandler_) scrollHandler_(*scrollView_, *collectionView_);
}

// An identifier has to be registered, by class here or by nib below, before the item handler asks
// the collection view to make an item with it.
void ZrCollectionView::registerItemClass(NSCollectionView::ItemClass itemClass, const std::string& identifier) {
    collectionView_->registerClassForItemWithIdentifier(std::move(itemClass), identifier);
}

// Headers and footers are registered by kind as well as identifier, so one identifier can serve
// both kinds.
void ZrCollectionView::registerSupplementaryClass(NSCollectionView::ViewClass viewClass,
                                                  const NSCollectionViewSupplementaryElementKind& kind,
                                                  const std::string& identifier) {
    collectionView_->registerClassForSupplementaryViewOfKind(std::move(viewClass), kind, identifier);
}

void ZrCollectionView::registerItemNib(const std::shared_ptr<NSNib>& nib, const std::string& identifier) {
    collectionView_->registerNibForItemWithIdentifier(nib, identifier);
}

void ZrCollectionView::registerSupplementaryNib(const std::shared_ptr<NSNib>& nib,
                                                const NSCollectionViewSupplementaryElementKind& kind,
                                                const std::string& identifier) {
    collectionView_->registerNibForSupplementaryViewOfKind(nib, kind, identifier);
}

// Makes the collection view ask the data source methods below again, and through them the
// closures.
void ZrCollectionView::reloadData() { collectionView_->reloadData(); }

// Needed before the drop closures can have any effect: a view is offered only drags of the types
// it registered for.
void ZrCollectionView::registerForDraggedTypes(std::vector<NSPasteboardType> types) {
    collectionView_->registerForDraggedTypes(std::move(types));
}

// Each layout pass fits the scroll view to the wrapper's bounds again, which also covers a wrapper
// created with a zero frame.
void ZrCollectionView::layout() {
    NSView::layout();
    scrollView_->setFrame(bounds());
}

// --- data source

NSInteger ZrCollectionView::numberOfSectionsInCollectionView(CV& cv) {
    // One section by default, so a client with a flat list needs to supply only the item count and
    // the items.
    return numberOfSectionsHandler_ ? numberOfSectionsHandler_(cv) : 1;
}

NSInteger ZrCollectionView::collectionViewNumberOfItemsInSection(CV& cv, NSInteger section) {
    // Without a count closure the view is simply empty, and the item closure is not asked for
    // anything.
    return numberOfItemsHandler_ ? numberOfItemsHandler_(cv, section) : 0;
}

std::shared_ptr<NSCollectionViewItem> ZrCollectionView::collectionViewItemForRepresentedObjectAtIndexPath(
    CV& cv, const NSIndexPath& indexPath) {
    if (itemHandler_) return itemHandler_(cv, indexPath);
    // The data source has to return an item, so a blank one stands in when no closure is set.
    return std::make_shared<NSCollectionViewItem>();
}

std::shared_ptr<NSView> ZrCollectionView::collectionViewViewForSupplementaryElementOfKind(
    CV& cv, const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& indexPath) {
    std::shared_ptr<NSView> view;
    if (supplementaryViewHandler_) view = supplementaryViewHandler_(cv, kind, indexPath);
    // An empty view covers both cases: no closure, and a closure that returned null for this kind
    // or path.
    return view ? view : NSView::create();
}

// --- delegate

NSIndexPathSet ZrCollectionView::collectionViewShouldSelectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) {
    // The returned set is what actually gets selected: a closure may return fewer paths, or an
    // empty set to refuse. Without one the proposal passes unchanged.
    return shouldSelectHandler_ ? shouldSelectHandler_(cv, paths) : paths;
}

void ZrCollectionView::collectionViewDidSelectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) {
    if (selectHandler_) selectHandler_(cv, paths);
}

NSIndexPathSet ZrCollectionView::collectionViewShouldDeselectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) {
    // Same rule as for selecting: the paths returned are the ones that lose their selection.
    return shouldDeselectHandler_ ? shouldDeselectHandler_(cv, paths) : paths;
}

void ZrCollectionView::collectionViewDidDeselectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) {
    if (deselectHandler_) deselectHandler_(cv, paths);
}

bool ZrCollectionView::collectionViewCanDragItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths,
                                                              const std::shared_ptr<NSEvent>& event) {
    // Dragging is permitted by default, but it still needs a pasteboard writer from the next
    // method.
    return canDragHandler_ ? canDragHandler_(cv, paths, event) : true;
}

std::shared_ptr<NSPasteboardWriting> ZrCollectionView::collectionViewPasteboardWriterForItemAtIndexPath(
    CV& cv, const NSIndexPath& indexPath) {
    // A null writer means the item cannot be dragged, so setting this closure is what enables
    // dragging.
    return pasteboardWriterForItemHandler_ ? pasteboardWriterForItemHandler_(cv, indexPath) : nullptr;
}

// The path and the operation are references the closure may change, to move the drop to another
// place. Without a closure every drop is refused.
NSDragOperation ZrCollectionView::collectionViewValidateDrop(CV& cv, const std::shared_ptr<NSDraggingInfo>& info,
                                                             NSIndexPath& proposedIndexPath,
                                                             NSCollectionViewDropOperation& proposedDropOperation) {
    if (validateDropHandler_) return validateDropHandler_(cv, info, proposedIndexPath, proposedDropOperation);
    return NSDragOperationNone;
}

bool ZrCollectionView::collectionViewAcceptDrop(CV& cv, const std::shared_ptr<NSDraggingInfo>& info,
                                                const NSIndexPath& indexPath,
                                                NSCollectionViewDropOperation dropOperation) {
    // Called once the user releases over a target that validation allowed; false reports that
    // nothing was taken over.
    return acceptDropHandler_ ? acceptDropHandler_(cv, info, indexPath, dropOperation) : false;
}

// --- flow layout delegate: without a closure, the flow layout's own
// setting (zero for other layouts)

CGSize ZrCollectionView::collectionViewLayoutSizeForItemAtIndexPath(CV& cv, NSCollectionViewLayout& layout,
                                                                    const NSIndexPath& indexPath) {
    // Item sizes may differ by path. The closure gets no layout argument, since it serves
    // whichever layout is installed.
    if (itemSizeHandler_) return itemSizeHandler_(cv, indexPath);
    // The explicit base class name matters: an unqualified call would dispatch back to this
    // override and recurse without end. The methods below follow the same pattern.
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutSizeForItemAtIndexPath(cv, layout, indexPath);
}

NSEdgeInsets ZrCollectionView::collectionViewLayoutInsetForSectionAtIndex(CV& cv, NSCollectionViewLayout& layout,
                                                                          NSInteger section) {
    if (sectionInsetHandler_) return sectionInsetHandler_(cv, section);
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutInsetForSectionAtIndex(cv, layout, section);
}

// Line spacing separates successive rows, or columns when the layout scrolls horizontally; the
// method after this one handles the gap between items within a line.
CGFloat ZrCollectionView::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CV& cv,
                                                                                  NSCollectionViewLayout& layout,
                                                                                  NSInteger section) {
    if (lineSpacingHandler_) return lineSpacingHandler_(cv, section);
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, layout,
                                                                                                       section);
}

CGFloat ZrCollectionView::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CV& cv,
                                                                                       NSCollectionViewLayout& layout,
                                                                                       NSInteger section) {
    if (itemSpacingHandler_) return itemSpacingHandler_(cv, section);
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        cv, layout, section);
}

CGSize ZrCollectionView::collectionViewLayoutReferenceSizeForHeaderInSection(CV& cv, NSCollectionViewLayout& layout,
                                                                             NSInteger section) {
    // For a vertical layout the height counts, for a horizontal one the width. A zero size means
    // the section has no header, so the supplementary view closure is not asked for one.
    if (headerSizeHandler_) return headerSizeHandler_(cv, section);
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForHeaderInSection(cv, layout,
                                                                                                   section);
}

CGSize ZrCollectionView::collectionViewLayoutReferenceSizeForFooterInSection(CV& cv, NSCollectionViewLayout& layout,
                                                                             NSInteger section) {
    // Footers follow the same rule as headers but have their own closure, so a section can have
    // either one without the other.
    if (footerSizeHandler_) return footerSizeHandler_(cv, section);
    return NSCollectionViewDelegateFlowLayout::collectionViewLayoutReferenceSizeForFooterInSection(cv, layout,
                                                                                                   section);
}
