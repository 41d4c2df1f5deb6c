/*
 * Holds an item for each index path the data source supplies one for, lets the layout object place
 * them, and turns mouse events into selection and drags. A rebuild recycles the old items, reads
 * the counts, asks for new items, then runs applyLayout and applySelection in that order. Between
 * rebuilds, layout() uses loaded_, layoutValid_ and laidOutIn_ to decide how much of this to
 * repeat. Selection set from code changes selection_ without asking the delegate, while clicks ask
 * it first. A press, its drags and its release work on shared press state, and session_ exists
 * only once a drag has begun.
 */
#include "AppKit/NSCollectionView.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSClipView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSListClicks.h"
#include "AppKit/NSWindow.h"

namespace {

std::string supplementaryKey(const std::string& kind, const std::string& identifier) {
    // The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" give different
    // keys, as long as neither part contains one itself.
    return kind + '\n' + identifier;
}

// One filed for reuse under `key` (taken out), else one of the class
// registered under it, else none.
template <class V>
std::shared_ptr<V> reusedOrMade(std::map<std::string, std::vector<std::shared_ptr<V>>>& pools,
                                const std::map<std::string, std::function<std::shared_ptr<V>()>>& classes,
                                const std::string& key, bool& made) {
    // Tells the caller whether the object is fresh and still needs its one-time set-up; a pooled
    // one had that the first time. It stays false when the registered maker returns null.
    made = false;
    if (auto pool = pools.find(key); pool != pools.end() && !pool->second.empty()) {
        auto reused = std::move(pool->second.back());
        pool->second.pop_back();
        return reused;
    }
    auto it = classes.find(key);
    if (it == classes.end()) return nullptr;
    auto fresh = it->second();
    made = fresh != nullptr;
    return fresh;
}

}  // namespace

void NSCollectionView::setDataSource(std::weak_ptr<NSCollectionViewDataSource> source) {
    dataSource_ = std::move(source);
    // Nothing is asked of the new source yet: the next layout pass or count query rebuilds, and
    // the old items stay in place until then.
    loaded_ = false;
    setNeedsLayout(true);
}

void NSCollectionView::setDelegate(std::weak_ptr<NSCollectionViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    layoutValid_ = false;
    setNeedsLayout(true);
}

void NSCollectionView::setCollectionViewLayout(std::shared_ptr<NSCollectionViewLayout> layout) {
    if (layout_) layout_->setCollectionView(nullptr);
    layout_ = std::move(layout);
    if (layout_) layout_->setCollectionView(self<NSCollectionView>());
    layoutValid_ = false;
    // Items already loaded are placed at once; the pass requested below then finds the layout
    // valid and does nothing unless the area has changed.
    if (loaded_) applyLayout();
    setNeedsLayout(true);
}

void NSCollectionView::invalidateLayoutFromLayout(NSCollectionViewLayout& layout) {
    // A layout that has been replaced may still call here, and must not invalidate its successor.
    if (&layout != layout_.get()) return;
    layoutValid_ = false;
    setNeedsLayout(true);
}

// --- registration and reuse

void NSCollectionView::registerClassForItemWithIdentifier(ItemClass itemClass, const std::string& identifier) {
    // A null class unregisters the identifier, but items already pooled under it are still handed
    // out, because the pool is searched first.
    if (itemClass)
        itemClasses_[identifier] = std::move(itemClass);
    else
        itemClasses_.erase(identifier);
}

void NSCollectionView::registerClassForSupplementaryViewOfKind(ViewClass viewClass,
                                                               const NSCollectionViewSupplementaryElementKind& kind,
                                                               const std::string& identifier) {
    auto key = supplementaryKey(kind, identifier);
    if (viewClass)
        viewClasses_[key] = std::move(viewClass);
    else
        viewClasses_.erase(key);
}

void NSCollectionView::registerNibForItemWithIdentifier(const std::shared_ptr<NSNib>& nib,
                                                        const std::string& identifier) {
    if (!nib) {
        registerClassForItemWithIdentifier(nullptr, identifier);
        return;
    }
    // The closure shares ownership of the nib, which therefore lives as long as the registration,
    // and instantiates it anew whenever the pool has nothing to offer.
    registerClassForItemWithIdentifier([nib] { return nib->instantiateFirst<NSCollectionViewItem>(); }, identifier);
}

void NSCollectionView::registerNibForSupplementaryViewOfKind(const std::shared_ptr<NSNib>& nib,
                                                             const NSCollectionViewSupplementaryElementKind& kind,
                                                             const std::string& identifier) {
    if (!nib) {
        registerClassForSupplementaryViewOfKind(nullptr, kind, identifier);
        return;
    }
    registerClassForSupplementaryViewOfKind([nib] { return nib->instantiateFirst<NSView>(); }, kind, identifier);
}

std::shared_ptr<NSCollectionViewItem> NSCollectionView::makeItemWithIdentifier(const std::string& identifier,
                                                                               const NSIndexPath&) {
    bool made = false;
    auto item = reusedOrMade(itemPool_, itemClasses_, identifier, made);
    // The identifier is what recycle files the item under later, so it has to match the one asked
    // for here. With neither a pooled item nor a registered class the result is null.
    if (made) {
        item->setIdentifier(identifier);
        item->setCollectionView(self<NSCollectionView>());
        item->loadViewIfNeeded();
    }
    return item;
}

std::shared_ptr<NSView> NSCollectionView::makeSupplementaryViewOfKind(const NSCollectionViewSupplementaryElementKind& kind,
                                                                      const std::string& identifier, const NSIndexPath&) {
    auto key = supplementaryKey(kind, identifier);
    bool made = false;
    auto view = reusedOrMade(viewPool_, viewClasses_, key, made);
    // The view carries the combined key, kind included, as its identifier, because recycle uses
    // that string directly as the pool key.
    if (made) view->setIdentifier(key);
    return view;
}

// --- content

void NSCollectionView::reloadData() {
    // A data source that reloads while items are being made gets its
    // reload once the current one is done.
    if (rebuilding_)
        reloadPending_ = true;
    else
        rebuild();
}

NSInteger NSCollectionView::numberOfSections() {
    // A count query before the first layout loads the data. During a rebuild it must not start
    // another, so a data source asking from inside its own callbacks sees only the sections
    // counted so far.
    if (!loaded_ && !rebuilding_) rebuild();
    return static_cast<NSInteger>(itemCounts_.size());
}

NSInteger NSCollectionView::numberOfItemsInSection(NSInteger section) {
    NSInteger sections = numberOfSections();
    return section < 0 || section >= sections ? 0 : itemCounts_[static_cast<std::size_t>(section)];
}

void NSCollectionView::recycle() {
    for (auto& [path, item] : items_) {
        item->view()->removeFromSuperview();
        // Cleared so that an item reused for another path does not bring its old highlight along.
        // An item without an identifier is not pooled and is simply released.
        item->setSelected(false);
        if (!item->identifier().empty()) itemPool_[item->identifier()].push_back(item);
    }
    items_.clear();
    for (auto& [key, view] : supplementaries_) {
        view->removeFromSuperview();
        if (!view->identifier().empty()) viewPool_[view->identifier()].push_back(view);
    }
    supplementaries_.clear();
}

void NSCollectionView::rebuild() {
    // While this is set, reloadData only notes the request and numberOfSections answers without
    // rebuilding, which keeps data source callbacks from recursing into this method.
    rebuilding_ = true;
    recycle();
    itemCounts_.clear();
    auto source = dataSource();
    if (source) {
        NSInteger sections = std::max<NSInteger>(0, source->numberOfSectionsInCollectionView(*this));
        for (NSInteger s = 0; s < sections; ++s)
            itemCounts_.push_back(std::max<NSInteger>(0, source->collectionViewNumberOfItemsInSection(*this, s)));
    }
    // Set before the items are asked for, so that a layout pass running meanwhile does not begin a
    // second rebuild.
    loaded_ = true;
    // The selection follows index paths, not items. With items 1 and 4 selected, a reload from
    // five items down to three keeps 1 and drops 4, without telling the delegate.
    selection_ = validPaths(selection_);
    if (source) {
        for (std::size_t s = 0; s < itemCounts_.size(); ++s)
            for (NSInteger i = 0; i < itemCounts_[s]; ++i) {
                NSIndexPath path{static_cast<NSInteger>(s), i};
                auto item = source->collectionViewItemForRepresentedObjectAtIndexPath(*this, path);
                // The path still counts as an item but has no entry in items_, so lookups and hit
                // tests pass over it.
                if (!item) continue;
                item->setCollectionView(self<NSCollectionView>());
                items_[path] = item;
                addSubview(item->view());
            }
    }
    rebuilding_ = false;
    // The items just made have not been laid out; the second pass recycles them and can hand the
    // same objects out again. The flag is cleared first so that one request causes one more pass.
    if (reloadPending_) {
        reloadPending_ = false;
        rebuild();
        return;
    }
    layoutValid_ = false;
    applyLayout();
    applySelection();
}

void NSCollectionView::applyLayout() {
    // Without a layout the items keep the frames they have; marking it valid stops layout() from
    // trying again on each pass.
    if (!layout_) {
        layoutValid_ = true;
        return;
    }
    // Remembered so that layout() notices when the clip view has been resized since.
    laidOutIn_ = layoutAreaSize();
    layout_->prepareLayout();
    layoutValid_ = true;
    for (auto& [path, item] : items_) {
        auto a = layout_->layoutAttributesForItemAtIndexPath(path);
        // No attributes means that the layout does not show this item: it is hidden and given an
        // empty frame, but stays in items_.
        item->view()->setFrame(a ? a->frame : CGRectZero);
        item->view()->setHidden(!a);
    }
    // Headers and footers: asked for once per place, kept until a reload.
    auto source = dataSource();
    for (std::size_t s = 0; s < itemCounts_.size(); ++s)
        for (const auto* kind : {&NSCollectionElementKindSectionHeader, &NSCollectionElementKindSectionFooter}) {
            NSIndexPath path{static_cast<NSInteger>(s), 0};
            auto a = layout_->layoutAttributesForSupplementaryViewOfKind(*kind, path);
            auto key = std::make_pair(*kind, path);
            auto it = supplementaries_.find(key);
            // A header or footer the layout drops is only hidden, so it can return later without
            // another request to the data source.
            if (!a) {
                if (it != supplementaries_.end()) it->second->setHidden(true);
                continue;
            }
            if (it == supplementaries_.end()) {
                auto view = source ? source->collectionViewViewForSupplementaryElementOfKind(*this, *kind, path) : nullptr;
                // A null answer is not remembered, so the data source is asked again at the next
                // layout.
                if (!view) continue;
                it = supplementaries_.emplace(key, view).first;
                addSubview(view);
            }
            it->second->setFrame(a->frame);
            it->second->setHidden(false);
        }
    sizeToContent();
    setNeedsDisplay(true);
}

CGSize NSCollectionView::layoutAreaSize() const {
    // In a scroll view the clip view's size counts, not this view's own: the frame grows to fit
    // the content, and measuring that would feed a layout its own result.
    auto clip = std::dynamic_pointer_cast<NSClipView>(superview());
    return clip ? clip->bounds().size : bounds().size;
}

void NSCollectionView::sizeToContent() {
    CGSize content = layout_ ? layout_->collectionViewContentSize() : CGSize{0, 0};
    CGSize size = content;
    if (std::dynamic_pointer_cast<NSClipView>(superview())) {
        CGSize area = layoutAreaSize();
        // Filling the clip view lets the space beyond the items take clicks and drops too: content
        // of 300 by 200 in an area of 300 by 500 gives 300 by 500.
        size = {std::max(content.width, area.width), std::max(content.height, area.height)};
    } else {
        // Unscrolled, the view keeps the size it was given in the line
        // direction and grows to the content across it.
        size = {std::max(content.width, frame().size.width), std::max(content.height, frame().size.height)};
    }
    // Setting an unchanged size is avoided because a clip view follows this frame and answers its
    // changes by clamping and reporting.
    if (!(size == frame().size)) setFrameSize(size);
}

void NSCollectionView::layout() {
    if (!loaded_) {
        rebuild();
        return;
    }
    // The size test catches a resized clip view, which marks its document as needing layout but
    // does not invalidate the layout itself.
    if (!layoutValid_ || !(layoutAreaSize() == laidOutIn_)) applyLayout();
}

std::shared_ptr<NSCollectionViewItem> NSCollectionView::itemAtIndexPath(const NSIndexPath& indexPath) const {
    auto it = items_.find(indexPath);
    return it == items_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> NSCollectionView::indexPathForItem(const std::shared_ptr<NSCollectionViewItem>& item) const {
    for (auto& [path, i] : items_)
        if (i == item) return path;
    return std::nullopt;
}

std::optional<NSIndexPath> NSCollectionView::indexPathForItemAtPoint(CGPoint point) const {
    // Expects the point in this view's coordinates. Headers, footers and gaps give no path, and
    // where items overlap the first in index order wins.
    for (auto& [path, item] : items_) {
        const auto& view = item->view();
        if (!view->isHidden() && CGRectContainsPoint(view->frame(), point)) return path;
    }
    return std::nullopt;
}

std::shared_ptr<NSView> NSCollectionView::supplementaryViewForElementKind(
    const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& indexPath) const {
    // Headers and footers are stored under item 0 of their section, so the item part of the given
    // path is ignored.
    auto it = supplementaries_.find({kind, {indexPath.section, 0}});
    return it == supplementaries_.end() ? nullptr : it->second;
}

std::optional<NSCollectionViewLayoutAttributes> NSCollectionView::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& path) const {
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(path) : std::nullopt;
}

std::vector<std::shared_ptr<NSCollectionViewItem>> NSCollectionView::visibleItems() const {
    CGRect visible = bounds();
    if (auto clip = std::dynamic_pointer_cast<NSClipView>(superview())) visible = clip->documentVisibleRect();
    std::vector<std::shared_ptr<NSCollectionViewItem>> shown;
    // Items exist for paths scrolled out of sight as well, so visibility is decided purely by
    // comparing frames with the visible rect.
    for (auto& [path, item] : items_) {
        const auto& view = item->view();
        if (!view->isHidden() && CGRectIntersectsRect(view->frame(), visible)) shown.push_back(item);
    }
    return shown;
}

NSIndexPathSet NSCollectionView::indexPathsForVisibleItems() const {
    NSIndexPathSet paths;
    for (auto& item : visibleItems())
        if (auto p = indexPathForItem(item)) paths.insert(*p);
    return paths;
}

// --- selection

NSIndexPathSet NSCollectionView::validPaths(const NSIndexPathSet& paths) const {
    NSIndexPathSet valid;
    for (const auto& p : paths)
        if (p.section >= 0 && p.section < static_cast<NSInteger>(itemCounts_.size()) && p.item >= 0 &&
            p.item < itemCounts_[static_cast<std::size_t>(p.section)])
            valid.insert(p);
    return valid;
}

void NSCollectionView::applySelection() {
    for (auto& [path, item] : items_) {
        bool on = selection_.count(path) != 0;
        // setSelected is called only on a real change, so an item does not react again to a state
        // it already has.
        if (item->isSelected() != on) item->setSelected(on);
    }
}

// Loads the counts first: checked against empty counts, every path would be thrown away as
// invalid. If several paths remain but only one may be selected, the last in the set's order is
// kept. The delegate is not told.
void NSCollectionView::setSelectionIndexPaths(NSIndexPathSet paths) {
    (void)numberOfSections();
    selection_ = validPaths(paths);
    if (!allowsMultipleSelection_ && selection_.size() > 1) selection_ = {*selection_.rbegin()};
    applySelection();
}

void NSCollectionView::selectItemsAtIndexPaths(const NSIndexPathSet& paths) {
    // Without multiple selection the new paths replace the current ones instead of joining them.
    NSIndexPathSet next = allowsMultipleSelection_ ? selection_ : NSIndexPathSet{};
    next.insert(paths.begin(), paths.end());
    setSelectionIndexPaths(std::move(next));
}

void NSCollectionView::deselectItemsAtIndexPaths(const NSIndexPathSet& paths) {
    NSIndexPathSet next = selection_;
    for (const auto& p : paths) next.erase(p);
    setSelectionIndexPaths(std::move(next));
}

void NSCollectionView::deselectAll() { setSelectionIndexPaths({}); }

void NSCollectionView::deselectAsking(const NSIndexPathSet& paths) {
    if (paths.empty()) return;
    auto d = delegate();
    // `paths` can be selection_ itself, as after a click on empty space. The loop runs over this
    // separate set, so erasing from the selection does not disturb it. Paths the delegate adds on
    // its own are ignored, and it hears only of those really removed.
    NSIndexPathSet allowed = d ? d->collectionViewShouldDeselectItemsAtIndexPaths(*this, paths) : paths;
    NSIndexPathSet done;
    for (const auto& p : allowed)
        if (paths.count(p) && selection_.erase(p)) done.insert(p);
    if (done.empty()) return;
    applySelection();
    if (d) d->collectionViewDidDeselectItemsAtIndexPaths(*this, done);
}

void NSCollectionView::selectByClick(const std::optional<NSIndexPath>& path, NSEventModifierFlags flags) {
    if (!selectable_) return;
    if (!path) {
        if (allowsEmptySelection_) deselectAsking(selection_);
        return;
    }
    // Command and Shift act alike: each flips the clicked item alone, and Shift does not extend a
    // range.
    bool toggle = allowsMultipleSelection_ && (flags & (NSEventModifierFlagCommand | NSEventModifierFlagShift));
    if (toggle && selection_.count(*path)) {
        // The last selected item cannot be toggled off when an empty selection is not allowed.
        if (selection_.size() == 1 && !allowsEmptySelection_) return;
        deselectAsking({*path});
        return;
    }
    // The item is already the whole selection, so the delegate is neither asked nor told.
    if (!toggle && selection_ == NSIndexPathSet{*path}) return;
    auto d = delegate();
    NSIndexPathSet proposed{*path};
    NSIndexPathSet allowed = d ? d->collectionViewShouldSelectItemsAtIndexPaths(*this, proposed) : proposed;
    // Asked before anything is deselected, so a refusal leaves the old selection whole. With item
    // 1 selected, a plain click on item 3 asks about 3, then deselects 1, then reports 3 as
    // selected.
    if (!allowed.count(*path)) return;
    if (!toggle) {
        NSIndexPathSet others = selection_;
        others.erase(*path);
        deselectAsking(others);
    }
    selection_.insert(*path);
    applySelection();
    if (d) d->collectionViewDidSelectItemsAtIndexPaths(*this, {*path});
}

std::shared_ptr<NSView> NSCollectionView::hitTest(CGPoint point) {
    auto hit = NSView::hitTest(point);
    if (!hit || hit.get() == this) return hit;
    // Clicks on an item's contents come to this view, so that mouseDown can select and drag,
    // except where the subview handles clicks itself.
    return NSListSubviewTakesClick(hit) ? hit : self<NSView>();
}

void NSCollectionView::mouseDown(const std::shared_ptr<NSEvent>& e) {
    if (auto w = window(); w && w->firstResponder().get() != this) w->makeFirstResponder(self<NSResponder>());
    // Events carry window coordinates; a null source view converts from those.
    pressPath_ = indexPathForItemAtPoint(convertPointFromView(e->locationInWindow(), nullptr));
    pressEvent_ = e;
    dragTried_ = false;
    session_.reset();
    // A plain press on a selected item keeps the selection until the
    // release, so that the whole selection can be dragged.
    bool modified = e->modifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagShift);
    deferredSelect_ = pressPath_ && selection_.count(*pressPath_) && !modified;
    if (!deferredSelect_) selectByClick(pressPath_, e->modifierFlags());
}

namespace {

// How far the pointer moves with the button held before a drag begins.
constexpr CGFloat kDragThreshold = 3;

}  // namespace

void NSCollectionView::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    if (session_) {
        session_->movedTo(e->locationInWindow());
        return;
    }
    // dragTried_ allows one attempt per press, so a delegate that refused is not asked again at
    // each further move.
    if (!pressPath_ || dragTried_ || !pressEvent_) return;
    CGPoint from = pressEvent_->locationInWindow(), to = e->locationInWindow();
    // The distance is measured in a straight line from the press: 2 across and 2 up is about 2.8
    // and too short, 3 across is enough.
    if (std::hypot(to.x - from.x, to.y - from.y) < kDragThreshold) return;
    dragTried_ = true;
    beginDrag(e);
}

void NSCollectionView::beginDrag(const std::shared_ptr<NSEvent>& e) {
    auto d = delegate();
    auto w = window();
    if (!d || !w || !itemAtIndexPath(*pressPath_)) return;
    // A press on a selected item drags the whole selection. An item that is not selected, say
    // because the delegate refused it, is dragged alone.
    NSIndexPathSet paths = selection_.count(*pressPath_) ? selection_ : NSIndexPathSet{*pressPath_};
    if (!d->collectionViewCanDragItemsAtIndexPaths(*this, paths, pressEvent_)) return;
    std::vector<std::shared_ptr<NSPasteboardWriting>> writers;
    // Paths without a writer are left out of the drag, which goes ahead as long as one remains.
    for (const auto& path : paths)
        if (auto writer = d->collectionViewPasteboardWriterForItemAtIndexPath(*this, path)) writers.push_back(writer);
    if (writers.empty()) return;
    auto board = NSPasteboard::pasteboardWithName(NSPasteboardNameDrag);
    board->clearContents();
    if (!board->writeObjects(writers) && board->pasteboardItems().empty()) return;
    session_ = std::make_shared<NSDraggingSession>(w, board, self<NSObject>(), NSDragOperationEvery);
    session_->movedTo(e->locationInWindow());
}

void NSCollectionView::mouseUp(const std::shared_ptr<NSEvent>& e) {
    // Cleared first: the drop may reload or release this view's items.
    auto session = std::move(session_);
    session_.reset();
    auto path = std::move(pressPath_);
    pressPath_.reset();
    pressEvent_.reset();
    if (session) {
        session->endAt(e->locationInWindow());
    } else if (deferredSelect_ && path) {
        // No drag came of the press, so the postponed click is applied now: one of several
        // selected items becomes the only one. The pressed path counts, wherever the button was
        // released.
        selectByClick(path, e->modifierFlags());
    }
    deferredSelect_ = false;
}

std::pair<NSIndexPath, NSCollectionViewDropOperation> NSCollectionView::proposedDropAtPoint(CGPoint point) const {
    if (auto hit = indexPathForItemAtPoint(point)) return {*hit, NSCollectionViewDropOperation::on};
    bool vertical = true;
    if (auto flow = std::dynamic_pointer_cast<NSCollectionViewFlowLayout>(layout_))
        vertical = flow->scrollDirection() == NSCollectionViewScrollDirection::vertical;
    // The first item, in index order, that a reader of the lines reaches
    // after the point.
    for (const auto& [path, item] : items_) {
        if (!item || !item->view()) continue;
        CGRect f = item->view()->frame();
        // Take two items 80 wide and 50 tall at x = 0 and x = 100 in one line, with the point at
        // (90, 20). The first starts left of the point and is passed over; the second starts at
        // 100, so the drop goes before it. Horizontal scrolling swaps the axes.
        bool after = vertical ? (f.origin.y > point.y || (point.y <= CGRectGetMaxY(f) && f.origin.x >= point.x))
                              : (f.origin.x > point.x || (point.x <= CGRectGetMaxX(f) && f.origin.y >= point.y));
        if (after) return {path, NSCollectionViewDropOperation::before};
    }
    NSInteger sections = static_cast<NSInteger>(itemCounts_.size());
    if (sections == 0) return {{0, 0}, NSCollectionViewDropOperation::before};
    // Past the last item the path lies one beyond the end of the last section: with four items
    // there, the item index is 4. Such a path suits insertion but names no existing item.
    return {{sections - 1, itemCounts_.back()}, NSCollectionViewDropOperation::before};
}

NSDragOperation NSCollectionView::draggingEntered(const std::shared_ptr<NSDraggingInfo>& info) {
    drop_.reset();
    auto d = delegate();
    if (!d) return NSDragOperationNone;
    auto [path, op] = proposedDropAtPoint(convertPointFromView(info->draggingLocation(), nullptr));
    NSDragOperation answer = d->collectionViewValidateDrop(*this, info, path, op);
    // Kept for performDragOperation, so that the delegate accepts the very place it validated. A
    // refusal leaves it empty, and a drop then fails.
    if (answer != NSDragOperationNone) drop_ = std::make_pair(path, op);
    return answer;
}

void NSCollectionView::draggingExited(const std::shared_ptr<NSDraggingInfo>&) { drop_.reset(); }

bool NSCollectionView::performDragOperation(const std::shared_ptr<NSDraggingInfo>& info) {
    auto drop = drop_;
    // Cleared before the delegate runs, so the target does not outlive this drop whatever the
    // delegate answers.
    drop_.reset();
    auto d = delegate();
    if (!d || !drop) return false;
    return d->collectionViewAcceptDrop(*this, info, drop->first, drop->second);
}

void NSCollectionView::setBackgroundColors(std::vector<std::shared_ptr<NSColor>> colors) {
    backgroundColors_ = std::move(colors);
    setNeedsDisplay(true);
}

void NSCollectionView::drawRect(CGRect dirtyRect) {
    auto ctx = NSGraphicsContext::currentContext();
    // Only the first colour is drawn; an empty list or a null first entry leaves the background
    // unpainted.
    if (!ctx || backgroundColors_.empty() || !backgroundColors_.front()) return;
    backgroundColors_.front()->setFill();
    ctx->CGContext()->fill(dirtyRect);
}
