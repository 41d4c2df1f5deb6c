/*
 * Adds a disclosure button to row views as they join the outline and places cells by their level.
 * The button is not stored but found again by its tag. A click changes the outline's item, and
 * updateDisclosureButton then copies the item's state to the button, as it also does on reload and
 * fetch, so the outline alone decides what is expanded.
 */
#include "Base/BaseOutlineView.h"

#include <algorithm>

#include "Base/DisclosureButton.h"
#include "NSControl/ControlHandlers.h"

namespace {

constexpr CGFloat kButtonWidth = 20, kButtonHeight = 30, kButtonTrailing = 15;

std::shared_ptr<DisclosureButton> disclosureButtonIn(const std::shared_ptr<NSTableRowView>& rowView) {
    if (!rowView) return nullptr;
    return std::dynamic_pointer_cast<DisclosureButton>(rowView->viewWithTag(DisclosureButton::kTag));
}

// The button's trailing edge 15 points inside the row's, centred on the
// row's height; it keeps that place as the row resizes.
void placeDisclosureButton(NSView& button, const NSView& rowView) {
    CGRect row = rowView.bounds();
    // In a row 300 wide and 40 high the button sits at x = 265, y = 5 and ends at 285.
    button.setFrame({{row.size.width - kButtonTrailing - kButtonWidth, (row.size.height - kButtonHeight) / 2},
                     {kButtonWidth, kButtonHeight}});
}

}  // namespace

CGRect BaseOutlineView::frameOfCellAtColumn(NSInteger column, NSInteger row) {
    CGRect cell = NSOutlineView::frameOfCellAtColumn(column, row);
    NSInteger level = levelForRow(row);
    if (level < 0 || column < 0 || column >= numberOfColumns()) return cell;  // no such cell
    // At level 2 in a view 300 wide, the cell starts at 50 and is 300 - 50 - 35 = 215 wide; in a
    // view 80 wide the -5 becomes 0.
    CGFloat x = static_cast<CGFloat>(level) * kIndentPerLevel;
    cell.origin.x = x;
    cell.size.width = std::max(CGFloat{0}, frame().size.width - x - kTrailingRoom);
    return cell;
}

void BaseOutlineView::didAddRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) {
    NSOutlineView::didAddRowView(rowView, row);
    auto item = itemAtRow(row);
    if (!item) return;
    // A row view that already has a button only gets its state refreshed, so a second button is
    // not stacked on it.
    if (disclosureButtonIn(rowView)) {
        updateDisclosureButton(item, rowView);
        return;
    }
    auto button = DisclosureButton::create();
    // The row view holds the button and the button holds this handler, so strong references here
    // would form a cycle.
    std::weak_ptr<BaseOutlineView> weakOutline = self<BaseOutlineView>();
    std::weak_ptr<NSTableRowView> weakRow = rowView;
    zr::setClickedHandler(*button, [weakOutline, weakRow](NSControl&) {
        auto outline = weakOutline.lock();
        auto rowView = weakRow.lock();
        if (!outline || !rowView) return;
        // The row is looked up at click time, because expanding or collapsing other items shifts
        // row numbers after the button was made.
        NSInteger r = outline->rowForView(rowView);
        if (r < 0) return;
        auto item = outline->itemAtRow(r);
        if (!item) return;
        outline->beginUpdates();
        if (outline->isItemExpanded(item))
            outline->collapseItem(item);
        else
            outline->expandItem(item);
        outline->endUpdates();
        // The click toggled the button's own state; the item's wins.
        outline->updateDisclosureButton(item, rowView);
    });
    rowView->addSubview(button);
    placeDisclosureButton(*button, *rowView);
    updateDisclosureButton(item, rowView);
}

void BaseOutlineView::layoutRowAccessories(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) {
    NSOutlineView::layoutRowAccessories(rowView, row);
    if (auto button = disclosureButtonIn(rowView)) placeDisclosureButton(*button, *rowView);
}

void BaseOutlineView::reloadItem(const NSOutlineItem& item, bool reloadChildren) {
    NSOutlineView::reloadItem(item, reloadChildren);
    NSInteger row = rowForItem(item);
    if (row < 0) return;
    // The qualified call skips this class's own rowViewAtRow, which would update the button a
    // second time; false avoids making a row view just to refresh it.
    if (auto rowView = NSOutlineView::rowViewAtRow(row, false)) updateDisclosureButton(item, rowView);
}

std::shared_ptr<NSTableRowView> BaseOutlineView::rowViewAtRow(NSInteger row, bool makeIfNecessary) {
    auto rowView = NSOutlineView::rowViewAtRow(row, makeIfNecessary);
    if (rowView && row >= 0) updateDisclosureButton(itemAtRow(row), rowView);
    return rowView;
}

void BaseOutlineView::updateDisclosureButton(const NSOutlineItem& item, const std::shared_ptr<NSTableRowView>& rowView) {
    auto button = disclosureButtonIn(rowView);
    if (!button) return;
    button->setState(isItemExpanded(item) ? NSControlStateValueOn : NSControlStateValueOff);
    button->setHidden(!isExpandable(item));
}
