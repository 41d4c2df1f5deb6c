#pragma once
// An outline view that indents its rows by 25 points a level and puts its
// own chevron button on the right of each expandable row in place of the
// system disclosure triangle, which it neither draws nor lets be clicked.
// The chevron follows the item's state whenever its row view is added or
// fetched, the item is reloaded or the chevron is clicked. Main thread
// only.

#include <memory>

#include "AppKit/NSOutlineView.h"

class BaseOutlineView : public NSOutlineView {
public:
    static constexpr CGFloat kIndentPerLevel = 25;
    // Room on the right of every cell for the chevron and its margin.
    static constexpr CGFloat kTrailingRoom = 35;

    using NSOutlineView::NSOutlineView;
    static std::shared_ptr<BaseOutlineView> create(CGRect frame = CGRectZero) {
        return std::make_shared<BaseOutlineView>(frame);
    }
    std::string className() const override { return "BaseOutlineView"; }

    CGRect frameOfOutlineCellAtRow(NSInteger) override { return CGRectZero; }
    // Every column's cell starts at the row's indentation and ends 35
    // points before the right edge; a view too narrow for that gives the
    // cell no width rather than a negative one.
    CGRect frameOfCellAtColumn(NSInteger column, NSInteger row) override;
    void didAddRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) override;
    void reloadItem(const NSOutlineItem& item, bool reloadChildren) override;
    std::shared_ptr<NSTableRowView> rowViewAtRow(NSInteger row, bool makeIfNecessary) override;
    // Sets the row view's chevron to the item's state: on when expanded,
    // hidden when the item cannot expand. Row views without one are left
    // alone.
    virtual void updateDisclosureButton(const NSOutlineItem& item, const std::shared_ptr<NSTableRowView>& rowView);

protected:
    void layoutRowAccessories(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) override;
};
