/*
 * Picks the header by system version and turns a double-click into a cell edit.
 */
#include "Base/BaseTableView.h"

#include "Base/BaseTableHeaderView.h"
#include "Foundation/NSProcessInfo.h"

void BaseTableView::installHeader() {
    if (!NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0}))
        setHeaderView(BaseTableHeaderView::create());
}

void BaseTableView::mouseDown(const std::shared_ptr<NSEvent>& e) {
    (void)numberOfRows();  // rows are loaded on demand; the point must find them
    CGPoint p = convertPointFromView(e->locationInWindow(), nullptr);
    NSInteger row = rowAtPoint(p), column = columnAtPoint(p);
    NSTableView::mouseDown(e);
    // An index is negative when the click missed the rows or columns; the base class has handled
    // the click by then, so only editing is skipped.
    if (row < 0 || column < 0) return;
    if (e->clickCount() >= 2) editColumn(column, row, e, true);
}
