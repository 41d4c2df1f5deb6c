/*
 * Shows a tree as table rows by flattening it into entries_, a depth-first list of item, level and
 * parent. Only children of expanded items are walked, and expansion is kept apart in expanded_ as
 * weak references compared by object identity. A reload goes through prepareRows, which notes the
 * selected items and rebuilds the list, and then selectionAfterReload, which finds those items'
 * new rows. Row lookups, indentation, the triangles and the questions to the delegate all read the
 * flattened list. A null item stands for the invisible root.
 */
#include "AppKit/NSOutlineView.h"

#include <algorithm>

#include "AppKit/NSButton.h"

namespace {

// The triangle in front of an expandable row: right-pointing when
// collapsed, down-pointing when expanded.
class DisclosureTriangle : public NSButton {
public:
    using NSButton::NSButton;
    std::string className() const override { return "NSOutlineDisclosureTriangle"; }
    bool isFlipped() const override { return true; }
    // The view is flipped, so adding to y moves down. In a 16 by 22 frame the centre is (8, 11),
    // and the collapsed triangle has its corners at (6.25, 7.5), (11.5, 11) and (6.25, 14.5).
    void drawRect(CGRect) override {
        auto ctx = NSGraphicsContext::currentContext();
        if (!ctx) return;
        CGContext& cg = *ctx->CGContext();
        CGRect b = bounds();
        CGFloat cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2, s = 3.5;
        CGPath path;
        if (state() == NSControlStateValueOn) {
            path.move({cx - s, cy - s / 2});
            path.addLine({cx + s, cy - s / 2});
            path.addLine({cx, cy + s});
        } else {
            path.move({cx - s / 2, cy - s});
            path.addLine({cx + s, cy});
            path.addLine({cx - s / 2, cy + s});
        }
        path.closeSubpath();
        NSColor::secondaryLabelColor()->setFill();
        cg.beginPath();
        cg.addPath(path);
        cg.fillPath();
    }
};

// Finds the triangle by its type among the row's subviews, so no separate record of it is needed.
std::shared_ptr<DisclosureTriangle> triangleIn(const NSView& rowView) {
    for (auto& sub : rowView.subviews())
        if (auto t = std::dynamic_pointer_cast<DisclosureTriangle>(sub)) return t;
    return nullptr;
}

}  // namespace

// The expansion list is not cleared here; items that the new source also returns stay expanded.
void NSOutlineView::setDataSource(std::weak_ptr<NSOutlineViewDataSource> source) {
    outlineDataSource_ = std::move(source);
    noteRowsOutOfDate();
}

// Falls back to the first column when no outline column is set or the one set is gone; null when
// the table has no columns.
std::shared_ptr<NSTableColumn> NSOutlineView::outlineTableColumn() const {
    if (auto c = outlineColumn_.lock()) return c;
    return tableColumns().empty() ? nullptr : tableColumns().front();
}

void NSOutlineView::setIndentationPerLevel(CGFloat indentation) {
    indentationPerLevel_ = std::max(CGFloat{0}, indentation);
    tile();
}

// --- the tree

void NSOutlineView::addChildren(const NSOutlineItem& parent, NSInteger level, std::vector<const NSObject*>& path) {
    auto source = dataSource();
    if (!source) return;
    NSInteger count = source->outlineViewNumberOfChildrenOfItem(*this, parent);
    for (NSInteger i = 0; i < count; ++i) {
        auto child = source->outlineViewChildOfItem(*this, i, parent);
        // With A expanded over B, and C beside A, the entries are A at level 0, B at 1 and C at 0.
        // A null child gets a row too but is not descended into, since null as a parent would mean
        // the root again.
        entries_.push_back({child, level, parent});
        // An item that is its own ancestor would expand without end.
        if (!child || std::find(path.begin(), path.end(), child.get()) != path.end()) continue;
        if (isItemExpanded(child) && source->outlineViewIsItemExpandable(*this, child)) {
            // path holds just the ancestors of the children being listed, so the same item may
            // still be expanded under two separate branches.
            path.push_back(child.get());
            addChildren(child, level + 1, path);
            path.pop_back();
        }
    }
}

void NSOutlineView::prepareRows() {
    // The selection is translated from rows to items first, because the row numbers refer to the
    // old entries_, which is cleared below.
    selectedItems_.clear();
    for (NSInteger r : selectedRowIndexes())
        if (r >= 0 && static_cast<std::size_t>(r) < entries_.size())
            selectedItems_.push_back(entries_[static_cast<std::size_t>(r)].item);
    std::erase_if(expanded_, [](const std::weak_ptr<NSObject>& w) { return w.expired(); });
    entries_.clear();
    std::vector<const NSObject*> path;
    addChildren(nullptr, 0, path);
}

// An item no longer shown, for example inside a collapsed parent, drops out of the selection. One
// that appears in several rows is selected at the first only.
NSIndexSet NSOutlineView::selectionAfterReload(NSInteger) {
    NSIndexSet rows;
    for (auto& weak : selectedItems_) {
        auto item = weak.lock();
        if (!item) continue;
        for (std::size_t r = 0; r < entries_.size(); ++r)
            if (entries_[r].item == item) {
                rows.insert(static_cast<NSInteger>(r));
                break;
            }
    }
    selectedItems_.clear();
    return rows;
}

// The pointer goes into entries_ and is valid only until the list is next rebuilt.
const NSOutlineView::Entry* NSOutlineView::entryAt(NSInteger row) {
    if (row < 0 || row >= numberOfRows()) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

NSOutlineItem NSOutlineView::itemAtRow(NSInteger row) {
    auto e = entryAt(row);
    return e ? e->item : nullptr;
}

// Gives -1 for null and for an item that is not shown, such as one under a collapsed parent.
// levelForItem and parentForItem pass that on to entryAt and so answer -1 and null.
NSInteger NSOutlineView::rowForItem(const NSOutlineItem& item) {
    if (!item) return -1;
    NSInteger count = numberOfRows();
    for (NSInteger r = 0; r < count; ++r)
        if (entries_[static_cast<std::size_t>(r)].item == item) return r;
    return -1;
}

NSInteger NSOutlineView::levelForRow(NSInteger row) {
    auto e = entryAt(row);
    return e ? e->level : -1;
}

NSInteger NSOutlineView::levelForItem(const NSOutlineItem& item) { return levelForRow(rowForItem(item)); }

NSOutlineItem NSOutlineView::parentForItem(const NSOutlineItem& item) {
    auto e = entryAt(rowForItem(item));
    return e ? e->parent : nullptr;
}

bool NSOutlineView::isExpandable(const NSOutlineItem& item) {
    auto source = dataSource();
    return item && source && source->outlineViewIsItemExpandable(*this, item);
}

bool NSOutlineView::isItemExpanded(const NSOutlineItem& item) const {
    // The root counts as expanded, as its children are always listed.
    if (!item) return true;
    return std::any_of(expanded_.begin(), expanded_.end(),
                       [&](const std::weak_ptr<NSObject>& w) { return w.lock() == item; });
}

void NSOutlineView::setExpanded(const NSOutlineItem& item, bool expanded) {
    // Removing the item before adding it keeps it in the list at most once; dead references are
    // swept out on the way.
    std::erase_if(expanded_, [&](const std::weak_ptr<NSObject>& w) { return w.expired() || w.lock() == item; });
    if (expanded) expanded_.push_back(item);
}

void NSOutlineView::expandItem(const NSOutlineItem& item, bool expandChildren) {
    if (!isExpandable(item)) return;
    bool changed = !isItemExpanded(item);
    // Marked before the children are visited, which ends the recursion on a cycle: if A holds B
    // and B holds A, the walk from B finds A already expanded and skips it.
    setExpanded(item, true);
    if (expandChildren) {
        auto source = dataSource();
        NSInteger count = source->outlineViewNumberOfChildrenOfItem(*this, item);
        for (NSInteger i = 0; i < count; ++i) {
            auto child = source->outlineViewChildOfItem(*this, i, item);
            if (child && child != item && isExpandable(child) && !isItemExpanded(child)) {
                expandItem(child, true);
                changed = true;
            }
        }
    }
    if (changed) reloadRows();
}

void NSOutlineView::collapseDescendants(const NSOutlineItem& item) {
    auto source = dataSource();
    if (!source) return;
    NSInteger count = source->outlineViewNumberOfChildrenOfItem(*this, item);
    for (NSInteger i = 0; i < count; ++i) {
        auto child = source->outlineViewChildOfItem(*this, i, item);
        if (!child || child == item || !isItemExpanded(child)) continue;
        // Cleared before going deeper, so an item met again further down is no longer expanded and
        // is passed over.
        setExpanded(child, false);
        collapseDescendants(child);
    }
}

void NSOutlineView::collapseItem(const NSOutlineItem& item, bool collapseChildren) {
    if (!item) return;
    bool changed = isItemExpanded(item);
    setExpanded(item, false);
    if (collapseChildren) collapseDescendants(item);
    // With collapseChildren the rows are reloaded even if the item itself was already collapsed.
    if (changed || collapseChildren) reloadRows();
}

void NSOutlineView::reloadItem(const NSOutlineItem&, bool) {
    // Rows are cheap here: everything is asked again, expansion kept.
    reloadRows();
}

// --- geometry

CGRect NSOutlineView::frameOfOutlineCellAtRow(NSInteger row) {
    auto e = entryAt(row);
    auto column = outlineTableColumn();
    if (!e || !column || !isExpandable(e->item)) return CGRectZero;
    NSInteger c = columnWithIdentifier(column->identifier());
    // Asks the table's own version, because the override below would return a cell that is already
    // indented.
    CGRect cell = NSTableView::frameOfCellAtColumn(c, row);
    if (CGRectIsEmpty(cell)) return CGRectZero;
    // With an indentation of 16 and a cell at x 0, a level 2 triangle covers x 32 to 48, and the
    // content of that cell starts at 48.
    return {{cell.origin.x + indentationPerLevel_ * static_cast<CGFloat>(e->level), cell.origin.y},
            {indentationPerLevel_, cell.size.height}};
}

CGRect NSOutlineView::frameOfCellAtColumn(NSInteger column, NSInteger row) {
    CGRect cell = NSTableView::frameOfCellAtColumn(column, row);
    auto outline = outlineTableColumn();
    auto e = entryAt(row);
    if (!e || !outline || CGRectIsEmpty(cell) || tableColumns()[static_cast<std::size_t>(column)] != outline) return cell;
    // One step more than the level leaves room for the triangle, whether or not the item has one,
    // so that titles of the same level line up. The limit keeps the width from going below zero in
    // a narrow column.
    CGFloat indent = std::min(cell.size.width, indentationPerLevel_ * static_cast<CGFloat>(e->level + 1));
    cell.origin.x += indent;
    cell.size.width -= indent;
    return cell;
}

void NSOutlineView::layoutRowAccessories(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) {
    CGRect frame = frameOfOutlineCellAtRow(row);
    auto triangle = triangleIn(*rowView);
    // The triangle is hidden rather than removed, so the row view can show it again for an
    // expandable item.
    if (CGRectIsEmpty(frame)) {
        if (triangle) triangle->setHidden(true);
        return;
    }
    if (!triangle) {
        triangle = std::make_shared<DisclosureTriangle>();
        triangle->setButtonType(NSButtonType::onOff);
        triangle->setBordered(false);
        triangle->setTarget(self());
        // The row is looked up from the sender at each click, not captured, since the row view's
        // position can change after the triangle is made. The cast holds because the target set
        // above is this outline view.
        triangle->setAction([](NSObject& target, const std::shared_ptr<NSControl>& sender) {
            auto& outline = static_cast<NSOutlineView&>(target);
            auto item = outline.itemAtRow(outline.rowForView(sender));
            if (!item) return;
            if (outline.isItemExpanded(item))
                outline.collapseItem(item);
            else
                outline.expandItem(item);
        });
        rowView->addSubview(triangle);
    }
    // The cell frame is in the table's coordinates, while the triangle lies in the row view, so
    // the row's origin is subtracted.
    CGPoint origin = rectOfRow(row).origin;
    triangle->setFrame({{frame.origin.x - origin.x, frame.origin.y - origin.y}, frame.size});
    auto e = entryAt(row);
    triangle->setState(e && isItemExpanded(e->item) ? NSControlStateValueOn : NSControlStateValueOff);
    triangle->setHidden(false);
}

// --- the delegate, by item

std::shared_ptr<NSView> NSOutlineView::cellViewFromDelegate(const std::shared_ptr<NSTableColumn>& column,
                                                           NSInteger row) {
    auto d = delegate();
    return d ? d->outlineViewViewForTableColumn(*this, column, itemAtRow(row)) : nullptr;
}

std::shared_ptr<NSTableRowView> NSOutlineView::rowViewFromDelegate(NSInteger row) {
    auto d = delegate();
    return d ? d->outlineViewRowViewForItem(*this, itemAtRow(row)) : nullptr;
}

// Without a delegate, or when it gives no value, the result is empty.
std::optional<CGFloat> NSOutlineView::heightFromDelegate(NSInteger row) {
    auto d = delegate();
    return d ? d->outlineViewHeightOfRowByItem(*this, itemAtRow(row)) : std::nullopt;
}

// Without a delegate any row may be selected.
bool NSOutlineView::delegateAllowsSelectingRow(NSInteger row) {
    auto d = delegate();
    return !d || d->outlineViewShouldSelectItem(*this, itemAtRow(row));
}

void NSOutlineView::tellDelegateSelectionDidChange(const NSNotificationPtr& notification) {
    if (auto d = delegate()) d->outlineViewSelectionDidChange(notification);
}
