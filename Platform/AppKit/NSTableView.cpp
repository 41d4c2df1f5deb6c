/*
 * Keeps a list of row records, each with an offset, a height, a row view and cell views, and a
 * selection held as row indexes. A new source or delegate only marks the rows stale; a layout
 * pass, a click or a question about rows then rebuilds them, while a reload rebuilds at once
 * unless an update block or another rebuild is running. Rebuilding files the old views in a pool
 * by identifier, asks the source for the count and the delegate for heights and views, then trims
 * the selection. Clicks and selection calls meet in changeSelection(), which updates row views
 * before telling anyone.
 */
#include "AppKit/NSTableView.h"

#include <algorithm>

#include "AppKit/NSClipView.h"
#include "AppKit/NSListClicks.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSTableCellView.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSWindow.h"

namespace {

// One color object is shared by the tables; its callback answers white for a null appearance as
// well as for a light one.
std::shared_ptr<NSColor> defaultTableBackground() {
    static auto color = NSColor::colorWithName("controlBackgroundColor", [](const std::shared_ptr<NSAppearance>& a) {
        return a && a->isDark() ? NSColor::colorWithWhite(0.12, 1) : NSColor::whiteColor();
    });
    return color;
}

}  // namespace

NSTableView::NSTableView(CGRect frame) : NSControl(frame), backgroundColor_(defaultTableBackground()) {}

bool NSTableView::becomeFirstResponder() {
    // Set before the rows are restyled, because isEmphasizedNow() reads it.
    firstResponder_ = true;
    applySelectionToRowViews();
    return true;
}

bool NSTableView::resignFirstResponder() {
    firstResponder_ = false;
    applySelectionToRowViews();
    return true;
}

// The source is held weakly, so its owner must keep it alive; once it is gone the next rebuild
// finds zero rows.
void NSTableView::setDataSource(std::weak_ptr<NSTableViewDataSource> source) {
    dataSource_ = std::move(source);
    noteRowsOutOfDate();
}

void NSTableView::setDelegate(std::weak_ptr<NSTableViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    noteRowsOutOfDate();
}

// The old rows stay in place until the rebuild, so const questions such as rectOfRow() still
// answer from them.
void NSTableView::noteRowsOutOfDate() {
    loaded_ = false;
    setNeedsLayout(true);
}

// --- columns

void NSTableView::addTableColumn(const std::shared_ptr<NSTableColumn>& column) {
    if (!column || std::find(columns_.begin(), columns_.end(), column) != columns_.end()) return;
    columns_.push_back(column);
    column->setTableView(self<NSTableView>());
    // While the rows are stale nothing needs remaking here, since the coming rebuild reads the new
    // column list anyway.
    if (loaded_) reloadRows();
}

void NSTableView::removeTableColumn(const std::shared_ptr<NSTableColumn>& column) {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    if (it == columns_.end()) return;
    columns_.erase(it);
    column->setTableView(nullptr);
    if (loaded_) reloadRows();
}

NSInteger NSTableView::columnWithIdentifier(const NSUserInterfaceItemIdentifier& identifier) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->identifier() == identifier) return static_cast<NSInteger>(i);
    return -1;
}

std::shared_ptr<NSTableColumn> NSTableView::tableColumnWithIdentifier(const NSUserInterfaceItemIdentifier& identifier) const {
    NSInteger i = columnWithIdentifier(identifier);
    return i < 0 ? nullptr : columns_[static_cast<std::size_t>(i)];
}

const std::shared_ptr<NSTableHeaderView>& NSTableView::headerView() {
    // The default header is created with the table's members and knows no table yet, so the link
    // is made the first time someone asks for it.
    if (headerView_ && !headerView_->tableView()) headerView_->setTableView(self<NSTableView>());
    return headerView_;
}

void NSTableView::setHeaderView(std::shared_ptr<NSTableHeaderView> header) {
    // Unlinking comes first, so that setting the same header again still leaves it linked.
    if (headerView_) headerView_->setTableView(nullptr);
    headerView_ = std::move(header);
    if (headerView_) headerView_->setTableView(self<NSTableView>());
    // The enclosing scroll view makes room for the header (or takes it back).
    if (auto clip = superview())
        if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(clip->superview())) scroll->tile();
}

// --- geometry

void NSTableView::setRowHeight(CGFloat height) {
    // A negative height would make row offsets run backwards, and the search in rowAtPoint() needs
    // them in ascending order.
    rowHeight_ = std::max(CGFloat{0}, height);
    if (loaded_) reloadRows();
}

// Spacing changes only positions, so the rows are moved in place and keep their views. With
// heights of 24 and a spacing of 2 the offsets become 0, 26 and 52.
void NSTableView::setIntercellSpacing(CGSize spacing) {
    intercellSpacing_ = spacing;
    if (!loaded_) return;
    CGFloat y = 0;
    for (auto& r : rows_) {
        r.y = y;
        y += r.height + intercellSpacing_.height;
    }
    tile();
}

// Loads stale rows first. Asked by a delegate during a rebuild, it answers with the rows set up so
// far instead of starting another one.
NSInteger NSTableView::numberOfRows() {
    ensureLoaded();
    return static_cast<NSInteger>(rows_.size());
}

// The spacing below a row belongs to its rectangle, so rows touch without gaps: with heights of 24
// and a spacing of 2, row 1 starts at 26 and is 26 high.
CGRect NSTableView::rectOfRow(NSInteger row) const {
    if (row < 0 || row >= static_cast<NSInteger>(rows_.size())) return CGRectZero;
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return {{0, r.y}, {frame().size.width, r.height + intercellSpacing_.height}};
}

// Adds up the columns to the left; a hidden one takes neither width nor spacing. With widths 100,
// 50 (hidden) and 80 and a spacing of 3, the third column starts at 103 and is 83 wide.
CGRect NSTableView::rectOfColumn(NSInteger column) const {
    if (column < 0 || column >= numberOfColumns()) return CGRectZero;
    CGFloat x = 0;
    for (NSInteger c = 0; c < column; ++c) {
        const auto& col = columns_[static_cast<std::size_t>(c)];
        if (!col->isHidden()) x += col->width() + intercellSpacing_.width;
    }
    const auto& col = columns_[static_cast<std::size_t>(column)];
    CGFloat w = col->isHidden() ? 0 : col->width() + intercellSpacing_.width;
    return {{x, 0}, {w, frame().size.height}};
}

CGRect NSTableView::frameOfCellAtColumn(NSInteger column, NSInteger row) {
    CGRect r = rectOfRow(row), c = rectOfColumn(column);
    if (CGRectIsEmpty(r) || CGRectIsEmpty(c)) return CGRectZero;
    // Half the spacing goes on each side, which leaves the cell exactly the column's width and the
    // row's height. For row 1 and a first column of width 100, with heights of 24 and spacing {3,
    // 2}, that is origin (1.5, 27) and size 100 by 24.
    return {{c.origin.x + intercellSpacing_.width / 2, r.origin.y + intercellSpacing_.height / 2},
            {c.size.width - intercellSpacing_.width, r.size.height - intercellSpacing_.height}};
}

NSInteger NSTableView::rowAtPoint(CGPoint p) const {
    if (p.x < 0 || p.x >= frame().size.width || rows_.empty()) return -1;
    // Finds the first row that starts below the point; the row before it is the candidate. With
    // offsets 0, 26 and 52, y = 30 stops at row 2 and steps back to row 1, and a negative y stops
    // at the beginning, where there is no row.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), p.y, [](CGFloat y, const Row& r) { return y < r.y; });
    if (it == rows_.begin()) return -1;
    --it;
    // Catches points under the last row, which exist because the table may be stretched to fill
    // its clip view.
    if (p.y >= it->y + it->height + intercellSpacing_.height) return -1;
    return static_cast<NSInteger>(it - rows_.begin());
}

NSInteger NSTableView::columnAtPoint(CGPoint p) const {
    if (p.y < 0 || p.y >= frame().size.height) return -1;
    for (NSInteger c = 0; c < numberOfColumns(); ++c) {
        CGRect r = rectOfColumn(c);
        // The right edge is excluded, so a point on a shared edge belongs to the column on the
        // right. Hidden columns have no width and are never hit.
        if (r.size.width > 0 && p.x >= r.origin.x && p.x < r.origin.x + r.size.width) return c;
    }
    return -1;
}

void NSTableView::sizeToContent() {
    CGFloat width = 0;
    for (NSInteger c = 0; c < numberOfColumns(); ++c) width += rectOfColumn(c).size.width;
    CGFloat height = rows_.empty() ? 0 : rows_.back().y + rows_.back().height + intercellSpacing_.height;
    // Outside a clip view the width never shrinks below the current frame, while the height
    // follows the rows.
    CGSize size = {std::max(width, frame().size.width), height};
    if (auto clip = std::dynamic_pointer_cast<NSClipView>(superview())) {
        // Fill the visible area, so the background and clicks cover it.
        size.width = std::max(width, clip->bounds().size.width);
        size.height = std::max(height, clip->bounds().size.height);
    }
    // layout() comes here on every pass through tile(), so an unchanged size must not set the
    // frame again.
    if (!(size == frame().size)) setFrameSize(size);
}

void NSTableView::tile() {
    // The size comes first because rectOfRow() takes its width from the table's frame.
    sizeToContent();
    for (NSInteger r = 0; r < static_cast<NSInteger>(rows_.size()); ++r) {
        auto& row = rows_[static_cast<std::size_t>(r)];
        // A row has no view yet when a delegate causes tiling in the middle of a rebuild.
        if (!row.view) continue;
        row.view->setFrame(rectOfRow(r));
        placeCells(r);
    }
    if (headerView_) headerView_->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

void NSTableView::layout() {
    ensureLoaded();
    tile();
}

// --- rows

void NSTableView::ensureLoaded() {
    // Without the rebuilding_ check, a delegate asking for the row count while heights are
    // gathered would start a second rebuild inside the first.
    if (!loaded_ && !rebuilding_) rebuildRows();
}

void NSTableView::reloadData() { reloadRows(); }

void NSTableView::reloadRows() {
    // A delegate that reloads while rows are being made gets its reload
    // once the current one is done.
    if (updateDepth_ > 0 || rebuilding_) {
        // A single flag stands for any number of requests, so they end in one rebuild.
        reloadPending_ = true;
        return;
    }
    rebuildRows();
}

void NSTableView::beginUpdates() { ++updateDepth_; }

void NSTableView::endUpdates() {
    // An unmatched call is ignored; a negative depth would make the next beginUpdates() reach only
    // 0 and hold nothing back.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0 && reloadPending_) {
        // Cleared before rebuilding, because the delegate may set it again while rows are made and
        // rebuildRows() looks at it at the end.
        reloadPending_ = false;
        rebuildRows();
    }
}

void NSTableView::recycleRows() {
    // Moved out first, so a delegate hearing about a removed row view finds the table already
    // empty. Three rows are filed as 2, 1, 0 and dequeue() takes from the back, so the new row 0
    // gets the old row 0's view.
    auto old = std::move(rows_);
    rows_.clear();
    // Filed last row first, so that the pool hands each row the view it had
    // (rows added or removed further down leave the ones above in place).
    for (std::size_t r = old.size(); r-- > 0;) {
        auto& row = old[r];
        for (auto& cell : row.cells) {
            if (!cell) continue;
            cell->removeFromSuperview();
            enqueue(cell);
        }
        if (!row.view) continue;
        row.view->removeFromSuperview();
        didRemoveRowView(row.view, static_cast<NSInteger>(r));
        enqueue(row.view);
    }
}

// The order matters: old views are filed before the delegate asks for reusable ones, and all
// offsets and heights are known before the first view is made, since makeRow() places views by
// them.
void NSTableView::rebuildRows() {
    // Delegates may ask the table about itself while rows are made.
    rebuilding_ = true;
    recycleRows();
    prepareRows();
    NSInteger count = std::max<NSInteger>(0, rowCountFromDataSource());
    rows_.resize(static_cast<std::size_t>(count));
    CGFloat y = 0;
    for (NSInteger r = 0; r < count; ++r) {
        auto& row = rows_[static_cast<std::size_t>(r)];
        row.y = y;
        // No answer from the delegate means the table's own row height; a negative one counts as
        // 0.
        row.height = std::max(CGFloat{0}, heightFromDelegate(r).value_or(rowHeight_));
        y += row.height + intercellSpacing_.height;
    }
    // Set before views are made, so that a delegate changing the row height or the columns from
    // here on has its reload noted by those setters.
    loaded_ = true;
    NSIndexSet after = selectionAfterReload(count);
    bool dropped = after != selection_;
    selection_ = std::move(after);
    // Row views take the table's width, so it has to be settled before they are made.
    sizeToContent();
    for (NSInteger r = 0; r < count; ++r) makeRow(r);
    rebuilding_ = false;
    // Inside an update block the request stays pending for endUpdates(). Otherwise the rows are
    // made again at once, so a delegate must not ask for a reload every time it makes rows, or
    // this would not end.
    if (reloadPending_ && updateDepth_ == 0) {
        reloadPending_ = false;
        rebuildRows();
        return;
    }
    // New and reused row views do not know the current selection, so it is applied to all of them.
    applySelectionToRowViews();
    setNeedsDisplay(true);
    if (headerView_) headerView_->setNeedsDisplay(true);
    if (dropped) {
        // If rows 1 and 4 were selected, 4 last, and three rows remain, the selection is now {1}
        // and lastSelected_ moves from 4 to 1.
        if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
        // Sent from here because selection_ has already been replaced, and changeSelection() would
        // see no difference.
        auto note = NSNotification::create(selectionDidChangeNotificationName(), self());
        NSNotificationCenter::defaultCenter()->postNotification(note);
        tellDelegateSelectionDidChange(note);
    }
}

NSIndexSet NSTableView::selectionAfterReload(NSInteger rowCount) {
    NSIndexSet kept;
    for (NSInteger r : selection_)
        if (r < rowCount) kept.insert(r);
    return kept;
}

// A row view comes from the delegate, else from the pool, else it is made new. The delegate hears
// of the row only when its cells are in place.
void NSTableView::makeRow(NSInteger r) {
    auto& row = rows_[static_cast<std::size_t>(r)];
    auto view = rowViewFromDelegate(r);
    if (!view) view = std::dynamic_pointer_cast<NSTableRowView>(dequeue(NSTableViewRowViewKey));
    if (!view) {
        view = NSTableRowView::create();
        // The identifier is what lets enqueue() file the view for reuse; without one it would not
        // be kept.
        view->setIdentifier(NSTableViewRowViewKey);
    }
    row.view = view;
    view->setFrame(rectOfRow(r));
    view->setSelectionHighlightStyle(highlightStyle_);
    addSubview(view);
    // Rows keep their place while they are made (reloads wait), but the
    // delegate may change the columns: go by the ones there were.
    auto columns = columns_;
    // Filled with nulls first, so a cell's index stays equal to its column's index even where the
    // delegate gives no cell.
    row.cells.assign(columns.size(), nullptr);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        auto cell = cellViewFromDelegate(columns[c], r);
        if (!cell) continue;
        row.cells[c] = cell;
        view->addSubview(cell);
    }
    placeCells(r);
    didAddRowView(view, r);
}

// Cells are children of the row view, so their table frames are shifted by the row's origin: a
// cell at y = 27 in a row starting at 26 is placed at y = 1.
void NSTableView::placeCells(NSInteger r) {
    auto& row = rows_[static_cast<std::size_t>(r)];
    CGPoint origin = rectOfRow(r).origin;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        if (!row.cells[c]) continue;
        CGRect cell = frameOfCellAtColumn(static_cast<NSInteger>(c), r);
        row.cells[c]->setFrame({{cell.origin.x - origin.x, cell.origin.y - origin.y}, cell.size});
        // The bounds check matters when the delegate removed columns while the row was made,
        // leaving more cells than columns.
        row.cells[c]->setHidden(c < columns_.size() && columns_[c]->isHidden());
    }
    if (row.view) layoutRowAccessories(row.view, r);
}

std::shared_ptr<NSTableRowView> NSTableView::rowViewAtRow(NSInteger row, bool makeIfNecessary) {
    // Without makeIfNecessary the answer comes from the rows at hand, even stale ones; during a
    // rebuild a row not made yet gives null.
    if (makeIfNecessary) ensureLoaded();
    if (row < 0 || row >= static_cast<NSInteger>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(row)].view;
}

std::shared_ptr<NSView> NSTableView::viewAtColumn(NSInteger column, NSInteger row, bool makeIfNecessary) {
    if (makeIfNecessary) ensureLoaded();
    if (row < 0 || row >= static_cast<NSInteger>(rows_.size()) || column < 0) return nullptr;
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)] : nullptr;
}

std::shared_ptr<NSView> NSTableView::makeViewWithIdentifier(const NSUserInterfaceItemIdentifier& identifier) {
    return dequeue(identifier);
}

std::shared_ptr<NSView> NSTableView::dequeue(const NSUserInterfaceItemIdentifier& identifier) {
    auto it = reusePool_.find(identifier);
    // A pool entry stays in the map after its last view is taken, so an empty list has to be
    // checked as well as a missing one.
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto view = std::move(it->second.back());
    it->second.pop_back();
    return view;
}

void NSTableView::enqueue(const std::shared_ptr<NSView>& view) {
    if (!view->identifier().empty()) reusePool_[view->identifier()].push_back(view);
}

// Climbs from the view to the ancestor that is a direct child of the table, then looks for it
// among the row views. Another direct child, such as a view added by hand, gives -1.
NSInteger NSTableView::rowForView(const std::shared_ptr<NSView>& view) const {
    for (auto v = view; v; v = v->superview()) {
        if (v->superview().get() != this) continue;
        for (std::size_t r = 0; r < rows_.size(); ++r)
            if (rows_[r].view == v) return static_cast<NSInteger>(r);
        return -1;
    }
    return -1;
}

NSInteger NSTableView::columnForView(const std::shared_ptr<NSView>& view) const {
    NSInteger r = rowForView(view);
    if (r < 0) return -1;
    const auto& cells = rows_[static_cast<std::size_t>(r)].cells;
    // The climb starts at the view itself, so a cell and anything inside it give the same column,
    // while a row view gives -1.
    for (auto v = view; v; v = v->superview())
        for (std::size_t c = 0; c < cells.size(); ++c)
            if (cells[c] == v) return static_cast<NSInteger>(c);
    return -1;
}

void NSTableView::didAddRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) {
    if (auto d = delegate()) d->tableViewDidAddRowView(*this, rowView, row);
}

void NSTableView::didRemoveRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) {
    if (auto d = delegate()) d->tableViewDidRemoveRowView(*this, rowView, row);
}

NSInteger NSTableView::rowCountFromDataSource() {
    // The local pointer keeps the source alive for the whole call, even if its owner lets go of it
    // meanwhile.
    auto source = dataSource();
    return source ? source->numberOfRowsInTableView(*this) : 0;
}

std::shared_ptr<NSView> NSTableView::cellViewFromDelegate(const std::shared_ptr<NSTableColumn>& column, NSInteger row) {
    auto d = delegate();
    return d ? d->tableViewViewForTableColumn(*this, column, row) : nullptr;
}

std::shared_ptr<NSTableRowView> NSTableView::rowViewFromDelegate(NSInteger row) {
    auto d = delegate();
    return d ? d->tableViewRowViewForRow(*this, row) : nullptr;
}

std::optional<CGFloat> NSTableView::heightFromDelegate(NSInteger row) {
    auto d = delegate();
    return d ? d->tableViewHeightOfRow(*this, row) : std::nullopt;
}

bool NSTableView::delegateAllowsSelectingRow(NSInteger row) {
    auto d = delegate();
    // Without a delegate every row may be selected.
    return !d || d->tableViewShouldSelectRow(*this, row);
}

void NSTableView::tellDelegateSelectionDidChange(const NSNotificationPtr& notification) {
    if (auto d = delegate()) d->tableViewSelectionDidChange(notification);
}

// --- selection

NSInteger NSTableView::selectedRow() const {
    if (selection_.empty()) return -1;
    // lastSelected_ can name an unselected row, for example when the delegate refused the end row
    // of a shift click, so the set's last index stands in for it.
    return selection_.count(lastSelected_) ? lastSelected_ : *selection_.rbegin();
}

void NSTableView::selectRowIndexes(const NSIndexSet& rows, bool byExtendingSelection) {
    // Loads the rows first, so the indexes are checked against the current count.
    NSInteger count = numberOfRows();
    NSIndexSet next = byExtendingSelection ? selection_ : NSIndexSet{};
    NSInteger last = -1;
    for (NSInteger r : rows) {
        if (r < 0 || r >= count) continue;
        // Clearing before each insert leaves one row: {2, 5} ends as {5}, even when extending.
        if (!allowsMultipleSelection_) next.clear();
        next.insert(r);
        last = r;
    }
    if (last >= 0) lastSelected_ = last;
    // When no index was valid and the selection is not extended, next is empty and the old
    // selection is cleared.
    changeSelection(std::move(next));
}

void NSTableView::deselectRow(NSInteger row) {
    NSIndexSet next = selection_;
    next.erase(row);
    changeSelection(std::move(next));
}

void NSTableView::deselectAll() { changeSelection({}); }

// Indexes are not checked against the row count here, so callers must do that. An equal set
// returns without a notification, and all state is updated before listeners are told, so they can
// read the new selection.
void NSTableView::changeSelection(NSIndexSet rows) {
    if (rows == selection_) return;
    selection_ = std::move(rows);
    if (!selection_.count(lastSelected_)) lastSelected_ = selection_.empty() ? -1 : *selection_.rbegin();
    applySelectionToRowViews();
    auto note = NSNotification::create(selectionDidChangeNotificationName(), self());
    NSNotificationCenter::defaultCenter()->postNotification(note);
    tellDelegateSelectionDidChange(note);
}

void NSTableView::setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style) {
    highlightStyle_ = style;
    for (auto& r : rows_)
        if (r.view) r.view->setSelectionHighlightStyle(style);
}

bool NSTableView::isEmphasizedNow() const {
    auto w = window();
    return firstResponder_ && w && w->isKeyWindow();
}

void NSTableView::applySelectionToRowViews() {
    bool emphasized = isEmphasizedNow();
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        auto& view = rows_[r].view;
        if (!view) continue;
        view->setSelected(selection_.count(static_cast<NSInteger>(r)) != 0);
        view->setEmphasized(emphasized);
    }
}

// A command click toggles one row, a shift click selects from the anchor to the row, and any other
// click selects the row alone. The first two need multiple selection; without it they act as plain
// clicks.
void NSTableView::selectFromClick(NSInteger row, NSEventModifierFlags flags) {
    if (row < 0) {
        if (allowsEmptySelection_) changeSelection({});
        return;
    }
    bool command = (flags & NSEventModifierFlagCommand) != 0, shift = (flags & NSEventModifierFlagShift) != 0;
    if (allowsMultipleSelection_ && command) {
        NSIndexSet next = selection_;
        if (next.count(row)) {
            next.erase(row);
            // The last selected row cannot be toggled off when an empty selection is not allowed.
            if (next.empty() && !allowsEmptySelection_) return;
        } else {
            if (!delegateAllowsSelectingRow(row)) return;
            next.insert(row);
            lastSelected_ = row;
        }
        // The anchor moves even when the row was toggled off, so the next shift click starts
        // there.
        anchorRow_ = row;
        changeSelection(std::move(next));
        return;
    }
    // The anchor is kept across reloads, so it may lie beyond the current rows; the click is then
    // treated as a plain one.
    if (allowsMultipleSelection_ && shift && anchorRow_ >= 0 && anchorRow_ < numberOfRows()) {
        NSIndexSet next;
        // The anchor stays put during shift clicks: from anchor 2, a click on 5 selects 2 to 5,
        // and a following one on 0 selects 0 to 2. Rows the delegate refuses are left out.
        for (NSInteger r = std::min(anchorRow_, row); r <= std::max(anchorRow_, row); ++r)
            if (delegateAllowsSelectingRow(r)) next.insert(r);
        if (next.empty()) return;
        lastSelected_ = row;
        changeSelection(std::move(next));
        return;
    }
    if (!delegateAllowsSelectingRow(row)) return;
    anchorRow_ = row;
    lastSelected_ = row;
    changeSelection({row});
}

// --- clicks and editing

std::shared_ptr<NSView> NSTableView::hitTest(CGPoint point) {
    auto hit = NSView::hitTest(point);
    if (!hit || hit.get() == this || validateProposedFirstResponder(hit)) return hit;
    // Answering with the table instead of the label or image that was hit is what brings the click
    // to mouseDown() below.
    return self<NSView>();
}

bool NSTableView::validateProposedFirstResponder(const std::shared_ptr<NSResponder>& responder) {
    return NSListSubviewTakesClick(responder);
}

void NSTableView::mouseDown(const std::shared_ptr<NSEvent>& e) {
    CGPoint p = convertPointFromView(e->locationInWindow(), nullptr);
    // rowAtPoint() does not load rows itself, so stale ones have to be rebuilt before it is asked.
    ensureLoaded();
    clickedRow_ = rowAtPoint(p);
    clickedColumn_ = clickedRow_ < 0 ? -1 : columnAtPoint(p);
    // Row, column and count are stored before the selection changes, so listeners can already read
    // the clicked cell, and mouseUp() works from the same count.
    clickCount_ = e->clickCount();
    // Taking focus before selecting lets the newly selected rows be drawn emphasized straight
    // away.
    if (auto w = window(); w && w->firstResponder().get() != this) w->makeFirstResponder(self<NSResponder>());
    selectFromClick(clickedRow_, e->modifierFlags());
}

// A double click sends the plain action on its first release and the double action on its second.
// With no double action set, the second release sends nothing, because the count is no longer 1.
void NSTableView::mouseUp(const std::shared_ptr<NSEvent>&) {
    if (clickCount_ >= 2 && doubleAction_)
        sendActionTo(doubleAction_, target());
    else if (clickCount_ == 1 && action())
        sendActionTo(action(), target());
    // Reset so that a release without a press on the table sends nothing.
    clickCount_ = 0;
}

void NSTableView::editColumn(NSInteger column, NSInteger row, const std::shared_ptr<NSEvent>&, bool) {
    // Only rows that already exist are looked at; this does not load any.
    auto cell = viewAtColumn(column, row, false);
    auto field = std::dynamic_pointer_cast<NSTextField>(cell);
    if (!field)
        if (auto cellView = std::dynamic_pointer_cast<NSTableCellView>(cell)) field = cellView->textField();
    if (!field || !field->isEditable()) return;
    // Stored before the field is made first responder, so code running during that change can read
    // them; they are undone if the window refuses.
    editedRow_ = row;
    editedColumn_ = column;
    if (auto w = window(); w && !w->makeFirstResponder(field)) {
        editedRow_ = -1;
        editedColumn_ = -1;
    }
}

void NSTableView::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSTableView::drawRect(CGRect dirtyRect) {
    auto ctx = NSGraphicsContext::currentContext();
    // A null background color is allowed and leaves the table unpainted, so whatever is behind it
    // shows.
    if (!ctx || !backgroundColor_) return;
    backgroundColor_->setFill();
    ctx->CGContext()->fill(dirtyRect);
}
