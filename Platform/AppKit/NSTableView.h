#pragma once
// A view-based table: columns side by side, rows top down (the table is
// flipped), each row a row view holding one cell view per column that the
// delegate makes (reusing views filed under their identifier through
// makeViewWithIdentifier). Every row has its row view while loaded (the
// lists shown here are short), rebuilt by reloadData; rows are separated by
// the intercell spacing and take the fixed row height unless the delegate
// gives one. Clicks select rows (the delegate may refuse), the selection
// change is posted and told to the delegate, and a second click sends the
// double action. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSControl.h"
#include "AppKit/NSTableColumn.h"
#include "AppKit/NSTableHeaderView.h"
#include "AppKit/NSTableRowView.h"
#include "Foundation/NSIndexPath.h"

class NSTableView;

inline const NSNotificationName NSTableViewSelectionDidChangeNotification = "NSTableViewSelectionDidChangeNotification";
// The identifier under which the table files the row views it makes itself.
inline const NSUserInterfaceItemIdentifier NSTableViewRowViewKey = "NSTableViewRowViewKey";

class NSTableViewDataSource {
public:
    virtual ~NSTableViewDataSource() = default;
    virtual NSInteger numberOfRowsInTableView(NSTableView&) { return 0; }
};

// Every answer has the platform's default when not overridden.
class NSTableViewDelegate {
public:
    virtual ~NSTableViewDelegate() = default;
    // The cell view of a row and column; none leaves the cell empty.
    virtual std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView&, const std::shared_ptr<NSTableColumn>&,
                                                                NSInteger) {
        return nullptr;
    }
    // None lets the table make a plain row view.
    virtual std::shared_ptr<NSTableRowView> tableViewRowViewForRow(NSTableView&, NSInteger) { return nullptr; }
    // None keeps the table's row height.
    virtual std::optional<CGFloat> tableViewHeightOfRow(NSTableView&, NSInteger) { return std::nullopt; }
    virtual bool tableViewShouldSelectRow(NSTableView&, NSInteger) { return true; }
    virtual void tableViewSelectionDidChange(const NSNotificationPtr&) {}
    virtual void tableViewDidAddRowView(NSTableView&, const std::shared_ptr<NSTableRowView>&, NSInteger) {}
    virtual void tableViewDidRemoveRowView(NSTableView&, const std::shared_ptr<NSTableRowView>&, NSInteger) {}
};

class NSTableView : public NSControl {
public:
    static std::shared_ptr<NSTableView> create(CGRect frame = CGRectZero) { return std::make_shared<NSTableView>(frame); }
    explicit NSTableView(CGRect frame = CGRectZero);
    std::string className() const override { return "NSTableView"; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    std::shared_ptr<NSTableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<NSTableViewDataSource> source);
    std::shared_ptr<NSTableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NSTableViewDelegate> delegate);

    // --- columns
    const std::vector<std::shared_ptr<NSTableColumn>>& tableColumns() const { return columns_; }
    void addTableColumn(const std::shared_ptr<NSTableColumn>& column);
    void removeTableColumn(const std::shared_ptr<NSTableColumn>& column);
    NSInteger numberOfColumns() const { return static_cast<NSInteger>(columns_.size()); }
    NSInteger columnWithIdentifier(const NSUserInterfaceItemIdentifier& identifier) const;
    std::shared_ptr<NSTableColumn> tableColumnWithIdentifier(const NSUserInterfaceItemIdentifier& identifier) const;

    // --- header: a plain header by default; none hides it.
    const std::shared_ptr<NSTableHeaderView>& headerView();
    void setHeaderView(std::shared_ptr<NSTableHeaderView> header);

    // --- geometry
    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    CGSize intercellSpacing() const { return intercellSpacing_; }
    void setIntercellSpacing(CGSize spacing);
    NSInteger numberOfRows();
    CGRect rectOfRow(NSInteger row) const;
    CGRect rectOfColumn(NSInteger column) const;
    // A cell's frame in the table: its row and column less half the spacing
    // on each side; empty for a row or column that is not there.
    virtual CGRect frameOfCellAtColumn(NSInteger column, NSInteger row);
    // -1 where no row (column) is.
    NSInteger rowAtPoint(CGPoint point) const;
    NSInteger columnAtPoint(CGPoint point) const;
    // Sizes the table to its rows and columns (at least the visible area)
    // and places the row and cell views.
    void tile();

    // --- rows and views
    virtual void reloadData();
    // The row view of a loaded row; with `make`, loads the rows first.
    virtual std::shared_ptr<NSTableRowView> rowViewAtRow(NSInteger row, bool makeIfNecessary);
    std::shared_ptr<NSView> viewAtColumn(NSInteger column, NSInteger row, bool makeIfNecessary);
    // A view filed for reuse under `identifier`, taken out of the pool;
    // none when the pool is empty (the caller then makes one and names it).
    std::shared_ptr<NSView> makeViewWithIdentifier(const NSUserInterfaceItemIdentifier& identifier);
    // The row or column of a view inside a row view; -1 for other views.
    NSInteger rowForView(const std::shared_ptr<NSView>& view) const;
    NSInteger columnForView(const std::shared_ptr<NSView>& view) const;
    virtual void didAddRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row);
    virtual void didRemoveRowView(const std::shared_ptr<NSTableRowView>& rowView, NSInteger row);
    // Reloads asked for between the two happen once, at the outermost end.
    void beginUpdates();
    void endUpdates();

    // --- selection
    const NSIndexSet& selectedRowIndexes() const { return selection_; }
    // The row last added to the selection; -1 with none.
    NSInteger selectedRow() const;
    NSInteger numberOfSelectedRows() const { return static_cast<NSInteger>(selection_.size()); }
    bool isRowSelected(NSInteger row) const { return selection_.count(row) != 0; }
    // Selects without asking the delegate (rows beyond the table are
    // dropped; without multiple selection only the last row counts).
    void selectRowIndexes(const NSIndexSet& rows, bool byExtendingSelection);
    void deselectRow(NSInteger row);
    void deselectAll();
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    bool allowsEmptySelection() const { return allowsEmptySelection_; }
    void setAllowsEmptySelection(bool on) { allowsEmptySelection_ = on; }
    NSTableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
    void setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style);

    // --- clicks and editing
    const NSControlAction& doubleAction() const { return doubleAction_; }
    void setDoubleAction(NSControlAction action) { doubleAction_ = std::move(action); }
    // The row and column of the last click (-1 outside the cells).
    NSInteger clickedRow() const { return clickedRow_; }
    NSInteger clickedColumn() const { return clickedColumn_; }
    // Hands an editable text field of the cell (the cell itself or a cell
    // view's text field) to the window as first responder.
    virtual void editColumn(NSInteger column, NSInteger row, const std::shared_ptr<NSEvent>& event, bool select);
    NSInteger editedRow() const { return editedRow_; }
    NSInteger editedColumn() const { return editedColumn_; }

    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);

    // Clicks on cells reach the table, except those for controls that
    // take them (buttons, editable fields).
    std::shared_ptr<NSView> hitTest(CGPoint point) override;
    virtual bool validateProposedFirstResponder(const std::shared_ptr<NSResponder>& responder);
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>&) override {}
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;
    void layout() override;
    void drawRect(CGRect dirtyRect) override;

protected:
    // What the rows come from; an outline view answers with its items.
    virtual void prepareRows() {}
    virtual NSInteger rowCountFromDataSource();
    virtual std::shared_ptr<NSView> cellViewFromDelegate(const std::shared_ptr<NSTableColumn>& column, NSInteger row);
    virtual std::shared_ptr<NSTableRowView> rowViewFromDelegate(NSInteger row);
    virtual std::optional<CGFloat> heightFromDelegate(NSInteger row);
    virtual bool delegateAllowsSelectingRow(NSInteger row);
    // Called when the selection changed, after the notification went out.
    virtual void tellDelegateSelectionDidChange(const NSNotificationPtr& notification);
    virtual NSNotificationName selectionDidChangeNotificationName() const {
        return NSTableViewSelectionDidChangeNotification;
    }
    // The selection once the rows were reloaded: the old rows that are still
    // there (an outline view follows its items instead).
    virtual NSIndexSet selectionAfterReload(NSInteger rowCount);
    // Places what a subclass adds to row views, whenever cells are placed.
    virtual void layoutRowAccessories(const std::shared_ptr<NSTableRowView>&, NSInteger) {}
    // Sets the selection and tells everyone when it differs.
    void changeSelection(NSIndexSet rows);
    // Reloads now, or at endUpdates when inside an update block.
    void reloadRows();
    // The rows are reloaded when next needed (a layout pass, a question
    // about rows).
    void noteRowsOutOfDate();

private:
    struct Row {
        CGFloat y = 0, height = 0;
        std::shared_ptr<NSTableRowView> view;
        std::vector<std::shared_ptr<NSView>> cells;  // one per column, null for empty cells
    };
    void ensureLoaded();
    void rebuildRows();
    void recycleRows();
    void makeRow(NSInteger row);
    void placeCells(NSInteger row);
    void applySelectionToRowViews();
    void sizeToContent();
    void selectFromClick(NSInteger row, NSEventModifierFlags flags);
    std::shared_ptr<NSView> dequeue(const NSUserInterfaceItemIdentifier& identifier);
    void enqueue(const std::shared_ptr<NSView>& view);
    bool isEmphasizedNow() const;

    std::weak_ptr<NSTableViewDataSource> dataSource_;
    std::weak_ptr<NSTableViewDelegate> delegate_;
    std::vector<std::shared_ptr<NSTableColumn>> columns_;
    std::shared_ptr<NSTableHeaderView> headerView_ = NSTableHeaderView::create();
    CGFloat rowHeight_ = 24;
    CGSize intercellSpacing_{3, 2};
    std::vector<Row> rows_;
    bool loaded_ = false;
    bool rebuilding_ = false;
    int updateDepth_ = 0;
    bool reloadPending_ = false;
    std::map<NSUserInterfaceItemIdentifier, std::vector<std::shared_ptr<NSView>>> reusePool_;
    NSIndexSet selection_;
    NSInteger lastSelected_ = -1;
    NSInteger anchorRow_ = -1;
    bool allowsMultipleSelection_ = false;
    bool allowsEmptySelection_ = true;
    bool firstResponder_ = false;
    NSTableViewSelectionHighlightStyle highlightStyle_ = NSTableViewSelectionHighlightStyle::regular;
    NSControlAction doubleAction_;
    NSInteger clickedRow_ = -1, clickedColumn_ = -1;
    long clickCount_ = 0;
    NSInteger editedRow_ = -1, editedColumn_ = -1;
    std::shared_ptr<NSColor> backgroundColor_;
};
