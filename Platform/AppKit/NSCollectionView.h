#pragma once
// A view that shows items (and section headers and footers) where its
// layout puts them. The data source gives the sections, the item counts
// and the items (made through makeItemWithIdentifier from registered
// classes, reused after a reload); every item has its view while loaded.
// The collection view is flipped, sizes itself to the layout's content
// (at least the visible area of its clip view) and lays out again when that
// area changes. Clicks select items when the view is selectable, asking
// the delegate which items may be selected and deselected and telling it
// afterwards; selecting through the API asks no one. Pressing on an item and
// moving a few points drags the pressed item (or the selection holding it)
// when the delegate lets it and gives pasteboard writers; as a destination
// the view proposes the item under the pointer ("on") or the gap before the
// next item ("before"), which the delegate may change. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSCollectionViewItem.h"
#include "AppKit/NSCollectionViewLayout.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSDragging.h"
#include "AppKit/NSNib.h"
#include "AppKit/NSView.h"

enum class NSCollectionViewDropOperation : NSInteger { on = 0, before = 1 };

class NSCollectionViewDataSource {
public:
    virtual ~NSCollectionViewDataSource() = default;
    virtual NSInteger numberOfSectionsInCollectionView(NSCollectionView&) { return 1; }
    virtual NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger section) = 0;
    virtual std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        NSCollectionView&, const NSIndexPath& indexPath) = 0;
    // None leaves the header or footer out.
    virtual std::shared_ptr<NSView> collectionViewViewForSupplementaryElementOfKind(
        NSCollectionView&, const NSCollectionViewSupplementaryElementKind&, const NSIndexPath&) {
        return nullptr;
    }
};

class NSCollectionViewDelegate {
public:
    virtual ~NSCollectionViewDelegate() = default;
    // The items that may change, out of those proposed.
    virtual NSIndexPathSet collectionViewShouldSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) {
        return paths;
    }
    virtual void collectionViewDidSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet&) {}
    virtual NSIndexPathSet collectionViewShouldDeselectItemsAtIndexPaths(NSCollectionView&,
                                                                         const NSIndexPathSet& paths) {
        return paths;
    }
    virtual void collectionViewDidDeselectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet&) {}

    // --- dragging
    virtual bool collectionViewCanDragItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet&,
                                                        const std::shared_ptr<NSEvent>&) {
        return true;
    }
    // None leaves the item out of the drag; a drag needs at least one.
    virtual std::shared_ptr<NSPasteboardWriting> collectionViewPasteboardWriterForItemAtIndexPath(NSCollectionView&,
                                                                                                const NSIndexPath&) {
        return nullptr;
    }
    // May change the proposed place and kind of the drop.
    virtual NSDragOperation collectionViewValidateDrop(NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&,
                                                       NSIndexPath& proposedIndexPath,
                                                       NSCollectionViewDropOperation& proposedDropOperation) {
        (void)proposedIndexPath;
        (void)proposedDropOperation;
        return NSDragOperationNone;
    }
    virtual bool collectionViewAcceptDrop(NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&,
                                          const NSIndexPath&, NSCollectionViewDropOperation) {
        return false;
    }
};

// The flow layout's questions; unanswered, each gives the flow layout's
// own setting (zero when the layout is another kind).
class NSCollectionViewDelegateFlowLayout : public NSCollectionViewDelegate {
public:
    virtual CGSize collectionViewLayoutSizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout& layout,
                                                              const NSIndexPath&);
    virtual NSEdgeInsets collectionViewLayoutInsetForSectionAtIndex(NSCollectionView&, NSCollectionViewLayout& layout,
                                                                    NSInteger section);
    virtual CGFloat collectionViewLayoutMinimumLineSpacingForSectionAtIndex(NSCollectionView&,
                                                                            NSCollectionViewLayout& layout,
                                                                            NSInteger section);
    virtual CGFloat collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(NSCollectionView&,
                                                                                 NSCollectionViewLayout& layout,
                                                                                 NSInteger section);
    virtual CGSize collectionViewLayoutReferenceSizeForHeaderInSection(NSCollectionView&,
                                                                       NSCollectionViewLayout& layout,
                                                                       NSInteger section);
    virtual CGSize collectionViewLayoutReferenceSizeForFooterInSection(NSCollectionView&,
                                                                       NSCollectionViewLayout& layout,
                                                                       NSInteger section);
};

class NSCollectionView : public NSView {
public:
    // A class to make items or supplementary views from; empty unregisters.
    using ItemClass = std::function<std::shared_ptr<NSCollectionViewItem>()>;
    using ViewClass = std::function<std::shared_ptr<NSView>()>;
    template <class T>
    static ItemClass itemClass() {
        return [] { return std::make_shared<T>(); };
    }
    template <class T>
    static ViewClass viewClass() {
        return [] { return std::make_shared<T>(); };
    }

    static std::shared_ptr<NSCollectionView> create(CGRect frame = CGRectZero) {
        return std::make_shared<NSCollectionView>(frame);
    }
    using NSView::NSView;
    std::string className() const override { return "NSCollectionView"; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() override { return true; }

    std::shared_ptr<NSCollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<NSCollectionViewDataSource> source);
    std::shared_ptr<NSCollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NSCollectionViewDelegate> delegate);
    const std::shared_ptr<NSCollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<NSCollectionViewLayout> layout);

    // --- registration and reuse
    void registerClassForItemWithIdentifier(ItemClass itemClass, const std::string& identifier);
    void registerClassForSupplementaryViewOfKind(ViewClass viewClass, const NSCollectionViewSupplementaryElementKind& kind,
                                                 const std::string& identifier);
    // Items and views from an interface file: the first item (or view) among
    // its top-level objects, made anew for each one needed; null unregisters.
    void registerNibForItemWithIdentifier(const std::shared_ptr<NSNib>& nib, const std::string& identifier);
    void registerNibForSupplementaryViewOfKind(const std::shared_ptr<NSNib>& nib,
                                               const NSCollectionViewSupplementaryElementKind& kind,
                                               const std::string& identifier);
    // A reused item or a new one of the registered class; none when nothing
    // is registered under `identifier`.
    std::shared_ptr<NSCollectionViewItem> makeItemWithIdentifier(const std::string& identifier,
                                                                 const NSIndexPath& indexPath);
    std::shared_ptr<NSView> makeSupplementaryViewOfKind(const NSCollectionViewSupplementaryElementKind& kind,
                                                        const std::string& identifier, const NSIndexPath& indexPath);

    // --- content
    void reloadData();
    NSInteger numberOfSections();
    NSInteger numberOfItemsInSection(NSInteger section);
    std::shared_ptr<NSCollectionViewItem> itemAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForItem(const std::shared_ptr<NSCollectionViewItem>& item) const;
    std::optional<NSIndexPath> indexPathForItemAtPoint(CGPoint point) const;
    std::shared_ptr<NSView> supplementaryViewForElementKind(const NSCollectionViewSupplementaryElementKind& kind,
                                                            const NSIndexPath& indexPath) const;
    std::optional<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& path) const;
    // The items whose frames meet the visible area, in index-path order.
    std::vector<std::shared_ptr<NSCollectionViewItem>> visibleItems() const;
    NSIndexPathSet indexPathsForVisibleItems() const;
    // The size the layout works in: the clip view's visible area when
    // scrolled, else the view's own bounds.
    CGSize layoutAreaSize() const;

    // --- selection
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool on) { allowsEmptySelection_ = on; }
    const NSIndexPathSet& selectionIndexPaths() const { return selection_; }
    void setSelectionIndexPaths(NSIndexPathSet paths);
    void selectItemsAtIndexPaths(const NSIndexPathSet& paths);
    void deselectItemsAtIndexPaths(const NSIndexPathSet& paths);
    void deselectAll();

    // Only the first colour is painted (one colour per item background is
    // not drawn behind items).
    const std::vector<std::shared_ptr<NSColor>>& backgroundColors() const { return backgroundColors_; }
    void setBackgroundColors(std::vector<std::shared_ptr<NSColor>> colors);

    std::shared_ptr<NSView> hitTest(CGPoint point) override;
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;
    void layout() override;

    // --- as a dragging destination
    NSDragOperation draggingEntered(const std::shared_ptr<NSDraggingInfo>& info) override;
    void draggingExited(const std::shared_ptr<NSDraggingInfo>& info) override;
    bool performDragOperation(const std::shared_ptr<NSDraggingInfo>& info) override;
    // Where a drop at `point` (view coordinates) is first proposed.
    std::pair<NSIndexPath, NSCollectionViewDropOperation> proposedDropAtPoint(CGPoint point) const;
    // The drop the delegate last agreed to while a drag is over the view.
    std::optional<std::pair<NSIndexPath, NSCollectionViewDropOperation>> pendingDrop() const { return drop_; }
    // The drag this view is the source of, while the button is held.
    const std::shared_ptr<NSDraggingSession>& draggingSession() const { return session_; }
    void drawRect(CGRect dirtyRect) override;

    // The layout asks for a new pass.
    void invalidateLayoutFromLayout(NSCollectionViewLayout& layout);

private:
    void rebuild();
    void recycle();
    void applyLayout();
    void sizeToContent();
    void selectByClick(const std::optional<NSIndexPath>& path, NSEventModifierFlags flags);
    void deselectAsking(const NSIndexPathSet& paths);
    void applySelection();
    NSIndexPathSet validPaths(const NSIndexPathSet& paths) const;
    void beginDrag(const std::shared_ptr<NSEvent>& e);

    std::weak_ptr<NSCollectionViewDataSource> dataSource_;
    std::weak_ptr<NSCollectionViewDelegate> delegate_;
    std::shared_ptr<NSCollectionViewLayout> layout_;
    std::map<std::string, ItemClass> itemClasses_;
    std::map<std::string, ViewClass> viewClasses_;  // keyed by kind and identifier
    std::map<std::string, std::vector<std::shared_ptr<NSCollectionViewItem>>> itemPool_;
    std::map<std::string, std::vector<std::shared_ptr<NSView>>> viewPool_;
    std::vector<NSInteger> itemCounts_;
    std::map<NSIndexPath, std::shared_ptr<NSCollectionViewItem>> items_;
    std::map<std::pair<std::string, NSIndexPath>, std::shared_ptr<NSView>> supplementaries_;
    bool loaded_ = false;
    bool layoutValid_ = false;
    bool rebuilding_ = false;
    bool reloadPending_ = false;
    CGSize laidOutIn_{-1, -1};
    bool selectable_ = false;
    bool allowsMultipleSelection_ = false;
    bool allowsEmptySelection_ = true;
    NSIndexPathSet selection_;
    std::vector<std::shared_ptr<NSColor>> backgroundColors_;
    // The press a drag may start from.
    std::optional<NSIndexPath> pressPath_;
    std::shared_ptr<NSEvent> pressEvent_;
    bool dragTried_ = false;
    bool deferredSelect_ = false;
    std::shared_ptr<NSDraggingSession> session_;
    std::optional<std::pair<NSIndexPath, NSCollectionViewDropOperation>> drop_;
};
