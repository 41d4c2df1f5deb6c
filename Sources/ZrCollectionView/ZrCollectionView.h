/*
 * Shows a scrolling collection view whose content, selection, drag and drop, and sizes come from
 * lambdas rather than from a separate data source class. A caller makes a wrapper with create,
 * registers item and supplementary classes or nibs, sets closures and calls reloadData. From then
 * on the collection view drives: it calls the overridden role methods, which turn to the closure
 * members for their answers. Scrolling takes another path, from the clip view's bounds
 * notification through clipViewBoundsChanged to the scroll handler. The closure members are the
 * state both sides share, written by the setters and read when a question comes in.
 */
#pragma once
// A ready-made collection view: the wrapper owns a scroll view, its own
// clip view and a collection view, is the collection view's data source,
// delegate and flow-layout delegate, and hands every question of those
// roles to a closure property, answering a fixed default while the closure
// is not set. Closures are read at the moment of each question. Main thread
// only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSScrollView.h"
#include "Foundation/NSNotification.h"

// A forward declaration is enough because a shared_ptr member may name an incomplete type; code
// that touches the clip view's own members needs the full definition.
class ZrCollectionClipView;

// Each closure type takes the asking collection view as its first collection argument, so a
// closure can work from that argument instead of capturing the view or the wrapper.
class ZrCollectionView : public NSView,
                         public NSCollectionViewDataSource,
                         public NSCollectionViewDelegateFlowLayout {
public:
    using CV = NSCollectionView;
    using NumberOfSectionsHandler = std::function<NSInteger(CV&)>;
    using NumberOfItemsHandler = std::function<NSInteger(CV&, NSInteger section)>;
    using ItemHandler = std::function<std::shared_ptr<NSCollectionViewItem>(CV&, const NSIndexPath&)>;
    using SupplementaryViewHandler =
        std::function<std::shared_ptr<NSView>(CV&, const NSCollectionViewSupplementaryElementKind&, const NSIndexPath&)>;
    using ShouldChangeHandler = std::function<NSIndexPathSet(CV&, const NSIndexPathSet&)>;
    using ChangedHandler = std::function<void(CV&, const NSIndexPathSet&)>;
    using ScrollHandler = std::function<void(NSScrollView&, CV&)>;
    using CanDragHandler = std::function<bool(CV&, const NSIndexPathSet&, const std::shared_ptr<NSEvent>&)>;
    using PasteboardWriterHandler = std::function<std::shared_ptr<NSPasteboardWriting>(CV&, const NSIndexPath&)>;
    // May change the proposed index path and drop operation in place.
    using ValidateDropHandler = std::function<NSDragOperation(CV&, const std::shared_ptr<NSDraggingInfo>&,
                                                              NSIndexPath&, NSCollectionViewDropOperation&)>;
    using AcceptDropHandler = std::function<bool(CV&, const std::shared_ptr<NSDraggingInfo>&, const NSIndexPath&,
                                                 NSCollectionViewDropOperation)>;
    using ItemSizeHandler = std::function<CGSize(CV&, const NSIndexPath&)>;
    using SectionInsetHandler = std::function<NSEdgeInsets(CV&, NSInteger section)>;
    using SpacingHandler = std::function<CGFloat(CV&, NSInteger section)>;
    using ReferenceSizeHandler = std::function<CGSize(CV&, NSInteger section)>;

    // A wrapper set up and ready (the only ways to make one).
    static std::shared_ptr<ZrCollectionView> create(CGRect frame = CGRectZero);
    // A zero-frame wrapper whose collection view uses `layout`.
    static std::shared_ptr<ZrCollectionView> create(std::shared_ptr<NSCollectionViewLayout> layout);
    // `explicit` keeps a bare CGRect from turning into a view by implicit conversion. Callers go
    // through create, which is what promises that setupViews has run.
    explicit ZrCollectionView(CGRect frame);
    ~ZrCollectionView() override;
    std::string className() const override { return "ZrCollectionView"; }

    // Returns a reference to the member, so it shows the new view after setCollectionView; copy
    // the pointer to hold on to the old view across a swap.
    const std::shared_ptr<NSCollectionView>& collectionView() const { return collectionView_; }
    // Swaps the pointer and nothing else. The source, delegate, selection settings and place in
    // the scroll view come from setupViews, which runs once, so a view set later has to be given
    // these by the caller.
    void setCollectionView(std::shared_ptr<NSCollectionView> view) { collectionView_ = std::move(view); }
    const std::shared_ptr<NSScrollView>& scrollView() const { return scrollView_; }
    // Likewise a plain pointer swap: the old scroll view is not taken out of the wrapper here, nor
    // is the new one put in.
    void setScrollView(std::shared_ptr<NSScrollView> view) { scrollView_ = std::move(view); }

    // Puts the clip view and the collection view into the scroll view, the
    // scroll view into the wrapper, makes the wrapper the collection view's
    // source and delegate (single, optional, selection) and follows the
    // clip view's bounds. Runs once, when the wrapper is made.
    virtual void setupViews();
    // The clip view's bounds changed: the scroll handler hears of it.
    virtual void clipViewBoundsChanged(const std::shared_ptr<NSNotification>& notification);

    // Forwarded to the collection view.
    virtual void registerItemClass(NSCollectionView::ItemClass itemClass, const std::string& identifier);
    // As in AppKit, the class is filed under the kind and the identifier together, so one
    // identifier can serve a header and a footer with different classes.
    virtual void registerSupplementaryClass(NSCollectionView::ViewClass viewClass,
                                            const NSCollectionViewSupplementaryElementKind& kind,
                                            const std::string& identifier);
    virtual void registerItemNib(const std::shared_ptr<NSNib>& nib, const std::string& identifier);
    virtual void registerSupplementaryNib(const std::shared_ptr<NSNib>& nib,
                                          const NSCollectionViewSupplementaryElementKind& kind,
                                          const std::string& identifier);
    // Call it after the data behind the closures has changed. The setters below store a closure
    // and do no more, so a new closure has no effect on what is already shown until the collection
    // view asks again.
    virtual void reloadData();
    // The collection view takes the drags; the wrapper registers none.
    void registerForDraggedTypes(std::vector<NSPasteboardType> types);

    // --- the closures, in the order of the roles' questions
    const NumberOfSectionsHandler& numberOfSectionsHandler() const { return numberOfSectionsHandler_; }
    // The other setters work the same way: the old closure is replaced, and passing an empty
    // function such as nullptr brings the default answer back.
    void setNumberOfSectionsHandler(NumberOfSectionsHandler h) { numberOfSectionsHandler_ = std::move(h); }
    const NumberOfItemsHandler& numberOfItemsHandler() const { return numberOfItemsHandler_; }
    // Sections count from 0: when the sections closure answers 3, this one should be ready for
    // sections 0, 1 and 2.
    void setNumberOfItemsHandler(NumberOfItemsHandler h) { numberOfItemsHandler_ = std::move(h); }
    const ItemHandler& itemHandler() const { return itemHandler_; }
    void setItemHandler(ItemHandler h) { itemHandler_ = std::move(h); }
    const SupplementaryViewHandler& supplementaryViewHandler() const { return supplementaryViewHandler_; }
    // One closure serves headers, footers and custom kinds alike, so it has to look at the kind
    // before it picks a view.
    void setSupplementaryViewHandler(SupplementaryViewHandler h) { supplementaryViewHandler_ = std::move(h); }
    const ShouldChangeHandler& shouldSelectHandler() const { return shouldSelectHandler_; }
    // Answers with the paths that may change, not with yes or no: offered two paths, it can return
    // one to let only that one through, or an empty set to refuse both.
    void setShouldSelectHandler(ShouldChangeHandler h) { shouldSelectHandler_ = std::move(h); }
    const ChangedHandler& selectHandler() const { return selectHandler_; }
    // Hears of a change that has already happened, hence no return value; a selection is to be
    // refused in shouldSelectHandler.
    void setSelectHandler(ChangedHandler h) { selectHandler_ = std::move(h); }
    const ShouldChangeHandler& shouldDeselectHandler() const { return shouldDeselectHandler_; }
    void setShouldDeselectHandler(ShouldChangeHandler h) { shouldDeselectHandler_ = std::move(h); }
    const ChangedHandler& deselectHandler() const { return deselectHandler_; }
    void setDeselectHandler(ChangedHandler h) { deselectHandler_ = std::move(h); }
    const ScrollHandler& scrollHandler() const { return scrollHandler_; }
    void setScrollHandler(ScrollHandler h) { scrollHandler_ = std::move(h); }
    const CanDragHandler& canDragHandler() const { return canDragHandler_; }
    // One bool covers the whole set of paths, so this closure cannot let some of the items go and
    // hold others back.
    void setCanDragHandler(CanDragHandler h) { canDragHandler_ = std::move(h); }
    const PasteboardWriterHandler& pasteboardWriterForItemHandler() const { return pasteboardWriterForItemHandler_; }
    // Asked item by item. In AppKit a null writer keeps that item out of the drag.
    void setPasteboardWriterForItemHandler(PasteboardWriterHandler h) { pasteboardWriterForItemHandler_ = std::move(h); }
    const ValidateDropHandler& validateDropHandler() const { return validateDropHandler_; }
    // AppKit asks again and again while the drag moves, so the closure should be quick and leave
    // the data alone; the change belongs in acceptDropHandler.
    void setValidateDropHandler(ValidateDropHandler h) { validateDropHandler_ = std::move(h); }
    const AcceptDropHandler& acceptDropHandler() const { return acceptDropHandler_; }
    void setAcceptDropHandler(AcceptDropHandler h) { acceptDropHandler_ = std::move(h); }
    const ItemSizeHandler& itemSizeHandler() const { return itemSizeHandler_; }
    void setItemSizeHandler(ItemSizeHandler h) { itemSizeHandler_ = std::move(h); }
    const SectionInsetHandler& sectionInsetHandler() const { return sectionInsetHandler_; }
    void setSectionInsetHandler(SectionInsetHandler h) { sectionInsetHandler_ = std::move(h); }
    const SpacingHandler& lineSpacingHandler() const { return lineSpacingHandler_; }
    // In a flow that scrolls vertically this is the gap between rows; when it scrolls
    // horizontally, between columns.
    void setLineSpacingHandler(SpacingHandler h) { lineSpacingHandler_ = std::move(h); }
    const SpacingHandler& itemSpacingHandler() const { return itemSpacingHandler_; }
    // The gap between neighbours within one line. It is a minimum: the flow layout may spread
    // items further apart to fill the line.
    void setItemSpacingHandler(SpacingHandler h) { itemSpacingHandler_ = std::move(h); }
    const ReferenceSizeHandler& headerSizeHandler() const { return headerSizeHandler_; }
    // A vertical flow uses only the height and a horizontal one only the width; a zero size means
    // the section gets no header.
    void setHeaderSizeHandler(ReferenceSizeHandler h) { headerSizeHandler_ = std::move(h); }
    const ReferenceSizeHandler& footerSizeHandler() const { return footerSizeHandler_; }
    void setFooterSizeHandler(ReferenceSizeHandler h) { footerSizeHandler_ = std::move(h); }

    // --- the roles' questions, each answered by its closure or the default
    NSInteger numberOfSectionsInCollectionView(CV& cv) override;
    NSInteger collectionViewNumberOfItemsInSection(CV& cv, NSInteger section) override;
    std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        CV& cv, const NSIndexPath& indexPath) override;
    std::shared_ptr<NSView> collectionViewViewForSupplementaryElementOfKind(
        CV& cv, const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& indexPath) override;
    // Returns a set by value, so a closure can pass on a trimmed copy while the offered set stays
    // as it was.
    NSIndexPathSet collectionViewShouldSelectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) override;
    void collectionViewDidSelectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) override;
    NSIndexPathSet collectionViewShouldDeselectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) override;
    void collectionViewDidDeselectItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths) override;
    bool collectionViewCanDragItemsAtIndexPaths(CV& cv, const NSIndexPathSet& paths,
                                                const std::shared_ptr<NSEvent>& event) override;
    std::shared_ptr<NSPasteboardWriting> collectionViewPasteboardWriterForItemAtIndexPath(
        CV& cv, const NSIndexPath& indexPath) override;
    // The path and the operation are non-const references here and in the closure's type, so a
    // closure can redirect the drop, for instance from onto an item to before it.
    NSDragOperation collectionViewValidateDrop(CV& cv, const std::shared_ptr<NSDraggingInfo>& info,
                                               NSIndexPath& proposedIndexPath,
                                               NSCollectionViewDropOperation& proposedDropOperation) override;
    // Takes the path as const and the operation by value, because the target was settled during
    // validation and can no longer be moved.
    bool collectionViewAcceptDrop(CV& cv, const std::shared_ptr<NSDraggingInfo>& info, const NSIndexPath& indexPath,
                                  NSCollectionViewDropOperation dropOperation) override;
    // The closure type has no place for `layout`, here and in the other sizing questions; a
    // closure that needs the layout object has to reach it through the collection view.
    CGSize collectionViewLayoutSizeForItemAtIndexPath(CV& cv, NSCollectionViewLayout& layout,
                                                      const NSIndexPath& indexPath) override;
    NSEdgeInsets collectionViewLayoutInsetForSectionAtIndex(CV& cv, NSCollectionViewLayout& layout,
                                                            NSInteger section) override;
    CGFloat collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CV& cv, NSCollectionViewLayout& layout,
                                                                    NSInteger section) override;
    CGFloat collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CV& cv, NSCollectionViewLayout& layout,
                                                                         NSInteger section) override;
    CGSize collectionViewLayoutReferenceSizeForHeaderInSection(CV& cv, NSCollectionViewLayout& layout,
                                                               NSInteger section) override;
    CGSize collectionViewLayoutReferenceSizeForFooterInSection(CV& cv, NSCollectionViewLayout& layout,
                                                               NSInteger section) override;

    // AppKit calls this in its layout pass, possibly often. Ask for a pass with setNeedsLayout
    // rather than calling it directly.
    void layout() override;

private:
    // Not const, unlike the public getters, so it is free to fill clipView_ on the way.
    const std::shared_ptr<ZrCollectionClipView>& clipView();

    // The three views are held strongly, so they stay alive while the wrapper points to them, even
    // when taken out of the view tree.
    std::shared_ptr<NSCollectionView> collectionView_;
    std::shared_ptr<NSScrollView> scrollView_;
    std::shared_ptr<ZrCollectionClipView> clipView_;
    // The wrapper owns its closures and whatever they capture. A closure that captures a
    // shared_ptr to this wrapper forms a cycle that keeps both alive until the closure is
    // replaced; capture a weak_ptr instead.
    NumberOfSectionsHandler numberOfSectionsHandler_;
    NumberOfItemsHandler numberOfItemsHandler_;
    ItemHandler itemHandler_;
    SupplementaryViewHandler supplementaryViewHandler_;
    ShouldChangeHandler shouldSelectHandler_;
    ChangedHandler selectHandler_;
    ShouldChangeHandler shouldDeselectHandler_;
    ChangedHandler deselectHandler_;
    ScrollHandler scrollHandler_;
    CanDragHandler canDragHandler_;
    PasteboardWriterHandler pasteboardWriterForItemHandler_;
    ValidateDropHandler validateDropHandler_;
    AcceptDropHandler acceptDropHandler_;
    ItemSizeHandler itemSizeHandler_;
    SectionInsetHandler sectionInsetHandler_;
    SpacingHandler lineSpacingHandler_;
    SpacingHandler itemSpacingHandler_;
    ReferenceSizeHandler headerSizeHandler_;
    ReferenceSizeHandler footerSizeHandler_;
};
