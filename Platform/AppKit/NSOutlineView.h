#pragma once
// A table whose rows are the items of a tree: the data source gives each
// item's children and says which items can expand; the rows show the
// top-level items and, under each expanded item, its children, indented
// by level in the outline column. Expansion is remembered per item (by
// identity, without keeping the item alive) and the selection follows its
// items when rows come and go. An expandable row shows a disclosure
// triangle at frameOfOutlineCellAtRow that expands and collapses it.
// Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "AppKit/NSTableView.h"

class NSOutlineView;

// An item of the tree; null stands for the invisible root.
using NSOutlineItem = std::shared_ptr<NSObject>;

inline const NSNotificationName NSOutlineViewSelectionDidChangeNotification =
    "NSOutlineViewSelectionDidChangeNotification";

class NSOutlineViewDataSource {
public:
    virtual ~NSOutlineViewDataSource() = default;
    virtual NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView&, const NSOutlineItem&) { return 0; }
    virtual NSOutlineItem outlineViewChildOfItem(NSOutlineView&, NSInteger, const NSOutlineItem&) { return nullptr; }
    virtual bool outlineViewIsItemExpandable(NSOutlineView&, const NSOutlineItem&) { return false; }
};

// The table-wide answers (row views added and removed) come through the
// table delegate's methods; the per-row ones name the item.
class NSOutlineViewDelegate : public NSTableViewDelegate {
public:
    virtual std::shared_ptr<NSView> outlineViewViewForTableColumn(NSOutlineView&, const std::shared_ptr<NSTableColumn>&,
                                                                  const NSOutlineItem&) {
        return nullptr;
    }
    virtual std::shared_ptr<NSTableRowView> outlineViewRowViewForItem(NSOutlineView&, const NSOutlineItem&) {
        return nullptr;
    }
    virtual std::optional<CGFloat> outlineViewHeightOfRowByItem(NSOutlineView&, const NSOutlineItem&) {
        return std::nullopt;
    }
    virtual bool outlineViewShouldSelectItem(NSOutlineView&, const NSOutlineItem&) { return true; }
    virtual void outlineViewSelectionDidChange(const NSNotificationPtr&) {}
};

class NSOutlineView : public NSTableView {
public:
    static std::shared_ptr<NSOutlineView> create(CGRect frame = CGRectZero) {
        return std::make_shared<NSOutlineView>(frame);
    }
    using NSTableView::NSTableView;
    std::string className() const override { return "NSOutlineView"; }

    std::shared_ptr<NSOutlineViewDataSource> dataSource() const { return outlineDataSource_.lock(); }
    void setDataSource(std::weak_ptr<NSOutlineViewDataSource> source);
    std::shared_ptr<NSOutlineViewDelegate> delegate() const {
        return std::dynamic_pointer_cast<NSOutlineViewDelegate>(NSTableView::delegate());
    }
    void setDelegate(std::weak_ptr<NSOutlineViewDelegate> delegate) { NSTableView::setDelegate(std::move(delegate)); }

    // The column that shows the tree (the first one unless set).
    std::shared_ptr<NSTableColumn> outlineTableColumn() const;
    void setOutlineTableColumn(const std::shared_ptr<NSTableColumn>& column) { outlineColumn_ = column; }
    CGFloat indentationPerLevel() const { return indentationPerLevel_; }
    void setIndentationPerLevel(CGFloat indentation);

    NSOutlineItem itemAtRow(NSInteger row);
    // -1 for an item not shown (a collapsed parent hides it).
    NSInteger rowForItem(const NSOutlineItem& item);
    NSInteger levelForRow(NSInteger row);
    NSInteger levelForItem(const NSOutlineItem& item);
    NSOutlineItem parentForItem(const NSOutlineItem& item);
    bool isExpandable(const NSOutlineItem& item);
    // The root counts as expanded.
    bool isItemExpanded(const NSOutlineItem& item) const;
    // Expanding an item that cannot expand does nothing; children keep their
    // own state unless asked to follow.
    void expandItem(const NSOutlineItem& item, bool expandChildren = false);
    void collapseItem(const NSOutlineItem& item, bool collapseChildren = false);
    // Asks the data source again (about the children too when asked).
    virtual void reloadItem(const NSOutlineItem& item, bool reloadChildren);

    // Where the disclosure triangle of a row goes; empty for rows whose item
    // cannot expand.
    virtual CGRect frameOfOutlineCellAtRow(NSInteger row);
    // Cells of the outline column are indented by level, after the triangle.
    CGRect frameOfCellAtColumn(NSInteger column, NSInteger row) override;

protected:
    void prepareRows() override;
    NSInteger rowCountFromDataSource() override { return static_cast<NSInteger>(entries_.size()); }
    std::shared_ptr<NSView> cellViewFromDelegate(const std::shared_ptr<NSTableColumn>& column, NSInteger row) override;
    std::shared_ptr<NSTableRowView> rowViewFromDelegate(NSInteger row) override;
    std::optional<CGFloat> heightFromDelegate(NSInteger row) override;
    bool delegateAllowsSelectingRow(NSInteger row) override;
    void tellDelegateSelectionDidChange(const NSNotificationPtr& notification) override;
    NSNotificationName selectionDidChangeNotificationName() const override {
        return NSOutlineViewSelectionDidChangeNotification;
    }
    NSIndexSet selectionAfterReload(NSInteger rowCount) override;
    void layoutRowAccessories(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row) override;

private:
    struct Entry {
        NSOutlineItem item;
        NSInteger level = 0;
        NSOutlineItem parent;
    };
    void addChildren(const NSOutlineItem& parent, NSInteger level, std::vector<const NSObject*>& path);
    void setExpanded(const NSOutlineItem& item, bool expanded);
    void collapseDescendants(const NSOutlineItem& item);
    const Entry* entryAt(NSInteger row);

    std::weak_ptr<NSOutlineViewDataSource> outlineDataSource_;
    std::weak_ptr<NSTableColumn> outlineColumn_;
    CGFloat indentationPerLevel_ = 16;
    std::vector<Entry> entries_;
    std::vector<std::weak_ptr<NSObject>> expanded_;
    std::vector<std::weak_ptr<NSObject>> selectedItems_;
};
