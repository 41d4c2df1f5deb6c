/*
 * Checks an NSTableView from the outside: its geometry, selection by click and by call, click
 * actions, view reuse, batched reloads, cell editing and hit testing. One object serves as both
 * data source and delegate, handing out labels and recording what the table asks and reports. A
 * scene puts the table in a scroll view in a window and loads it once, and a test then changes the
 * data or settings, reloads where that is needed, and reads the table back. Clicks travel as real
 * window events, so they pass through hit testing before they reach the table.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AppKit/NSScrollView.h"
#include "AppKit/NSTableCellView.h"
#include "AppKit/NSTableView.h"
#include "ViewTesting.h"

using T = NSEventType;

namespace {

// Rows of labels made through the table's reuse pool.
class Rows : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
public:
    // Tests change this directly. The table learns of a new count only at the next reloadData, so
    // a change here without a reload leaves the old rows in place.
    NSInteger count = 5;
    // Only rows with a height of their own are listed; the others fall back to the table's row
    // height.
    std::map<NSInteger, CGFloat> heights;
    std::set<NSInteger> refused;
    // Counts labels built from nothing, not labels handed out. A reload served wholly from the
    // reuse pool leaves it unchanged, which is how the reuse test tells the two apart.
    int made = 0;
    int selectionChanges = 0;
    std::vector<NSInteger> addedRows;

    NSInteger numberOfRowsInTableView(NSTableView&) override { return count; }
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView& table, const std::shared_ptr<NSTableColumn>& column,
                                                        NSInteger row) override {
        // The pool gives null when it holds no view with this identifier, and the cast passes that
        // null on, so one test covers both an empty pool and a view of another type. Both columns
        // share the identifier, so a label may come back in a different column.
        auto label = std::dynamic_pointer_cast<NSTextField>(table.makeViewWithIdentifier("cell"));
        if (!label) {
            label = NSTextField::labelWithString("");
            label->setIdentifier("cell");
            ++made;
        }
        // Set on reused labels as well as new ones, because a pooled label still carries the text
        // of the cell it last showed. Column "b" and row 5 give "b5".
        label->setStringValue(column->identifier() + std::to_string(row));
        return label;
    }
    std::optional<CGFloat> tableViewHeightOfRow(NSTableView&, NSInteger row) override {
        auto it = heights.find(row);
        // No value means that the delegate has no opinion. With a row height of 20 and heights of
        // {0: 40, 1: 5}, row 2 gets nullopt and is laid out at 20.
        return it == heights.end() ? std::nullopt : std::optional<CGFloat>(it->second);
    }
    bool tableViewShouldSelectRow(NSTableView&, NSInteger row) override { return !refused.count(row); }
    void tableViewSelectionDidChange(const NSNotificationPtr&) override { ++selectionChanges; }
    void tableViewDidAddRowView(NSTableView&, const std::shared_ptr<NSTableRowView>&, NSInteger row) override {
        addedRows.push_back(row);
    }
};

// The member initialisers build the objects and the constructor connects them. At the default row
// height and spacing each row takes 26 points, so the five rows cover y 0 to 130 of a 200 point
// high view, and the click positions in the tests rely on that.
struct TableScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 200}});
    std::shared_ptr<NSScrollView> scroll = NSScrollView::create({{0, 0}, {200, 200}});
    std::shared_ptr<NSTableView> table = NSTableView::create();
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    // Counts the posted notification, apart from the delegate's own selectionChanges, so a test
    // can see that both routes report the same change.
    int posted = 0;
    std::shared_ptr<NSObject> token;

    TableScene() {
        for (const char* id : {"a", "b"}) {
            auto column = NSTableColumn::create(id);
            column->setWidth(80);
            table->addTableColumn(column);
        }
        // Without a header the clip keeps the full 200 points of height that the size checks
        // expect.
        table->setHeaderView(nullptr);
        table->setDataSource(rows);
        table->setDelegate(rows);
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        // The block captures this, so the token is kept and the destructor removes the observer
        // before the scene's members go away. Passing the table as the object limits the count to
        // this table's notifications.
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSTableViewSelectionDidChangeNotification, table, nullptr, [this](const NSNotificationPtr&) { ++posted; });
        // Comes last, once columns, data source, delegate and scroll view are in place. This is
        // the load that makes the first ten labels and reports rows 0 to 4 as added.
        table->reloadData();
    }
    ~TableScene() { NSNotificationCenter::defaultCenter()->removeObserver(token.get()); }

    // A click at a point of the table (flipped, top-left origin).
    void click(CGPoint inTable, long count = 1, NSEventModifierFlags flags = 0) {
        // A null target view asks for window coordinates, which are what mouse events carry. The
        // click count goes into both events as given, so a count of 2 is a double click with no
        // timing involved.
        CGPoint p = table->convertPointToView(inTable, nullptr);
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseDown, p, flags, 0, window, count));
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseUp, p, flags, 0, window, count));
    }
};

TEST(NSTableView, RowAndCellGeometryFollowHeightsAndSpacing) {
    // A row is its height plus the vertical spacing, and a cell sits half the spacing in from the
    // row's top and the column's left. With spacing {3, 2}, column 1 starts at 83 and its cell at
    // 84.5. With heights 40 and 5 and a spacing of 10, rows 0 and 1 take 50 and 15, so row 2
    // starts at 65 and its cell at 70.
    struct Case {
        CGFloat rowHeight;
        CGSize spacing;
        std::map<NSInteger, CGFloat> heights;
        NSInteger row;
        CGRect rowRect, cell1;
    } cases[] = {
        {24, {3, 2}, {}, 0, {{0, 0}, {200, 26}}, {{84.5, 1}, {80, 24}}},
        {24, {3, 2}, {}, 2, {{0, 52}, {200, 26}}, {{84.5, 53}, {80, 24}}},
        {30, {0, 0}, {}, 3, {{0, 90}, {200, 30}}, {{80, 90}, {80, 30}}},
        {20, {4, 10}, {{0, 40}, {1, 5}}, 2, {{0, 65}, {200, 30}}, {{86, 70}, {80, 20}}},
        {20, {4, 10}, {{0, 40}, {1, 5}}, 1, {{0, 50}, {200, 15}}, {{86, 55}, {80, 5}}},
    };
    for (const auto& c : cases) {
        TableScene s;
        s.rows->heights = c.heights;
        s.table->setRowHeight(c.rowHeight);
        s.table->setIntercellSpacing(c.spacing);
        s.table->reloadData();
        EXPECT_EQ(s.table->rectOfRow(c.row), c.rowRect) << "row " << c.row;
        EXPECT_EQ(s.table->frameOfCellAtColumn(1, c.row), c.cell1) << "row " << c.row;
        EXPECT_EQ(s.table->rowViewAtRow(c.row, false)->frame(), c.rowRect);
        // The cell view sits at the cell's frame, in its row view.
        auto cell = s.table->viewAtColumn(1, c.row, false);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->convertRectToView(cell->bounds(), s.table), c.cell1);
        // This point lies half a point above the row's bottom edge. Where there is vertical
        // spacing it falls below the cell, yet it must still count as part of the row, so the
        // spacing leaves no dead strip between rows.
        CGPoint inside = {c.cell1.origin.x + 1, c.rowRect.origin.y + c.rowRect.size.height - 0.5};
        EXPECT_EQ(s.table->rowAtPoint(inside), c.row);
        EXPECT_EQ(s.table->columnAtPoint(inside), 1);
    }
}

TEST(NSTableView, TheTableFillsTheVisibleAreaAndPointsBelowTheRowsHitNoRow) {
    TableScene s;
    EXPECT_EQ(s.table->frame().size, (CGSize{200, 200})) << "5 rows of 26 are shorter than the clip";
    EXPECT_EQ(s.table->rowAtPoint({10, 131}), -1);
    EXPECT_EQ(s.table->rowAtPoint({10, 129}), 4);
    // The two columns take 83 points each with their spacing, 166 in all, so x 170 is past the
    // last column although the table itself is 200 wide.
    EXPECT_EQ(s.table->columnAtPoint({170, 10}), -1);
    s.rows->count = 20;
    s.table->reloadData();
    // Twenty rows of 26 points make 520, more than the clip, so the table's height now follows its
    // rows.
    EXPECT_EQ(s.table->frame().size, (CGSize{200, 520}));
    EXPECT_EQ(s.table->numberOfRows(), 20);
}

TEST(NSTableView, ClicksSelectRowsUnlessTheDelegateRefuses) {
    TableScene s;
    s.rows->refused = {1};
    s.click({10, 60});  // row 2
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{2}));
    EXPECT_TRUE(s.table->rowViewAtRow(2, false)->isSelected());
    EXPECT_EQ(s.posted, 1);
    EXPECT_EQ(s.rows->selectionChanges, 1);
    EXPECT_EQ(s.table->clickedRow(), 2);
    EXPECT_EQ(s.table->clickedColumn(), 0);

    s.click({10, 30});  // row 1: refused
    // A refused click leaves the old selection alone instead of clearing it, and posts nothing.
    EXPECT_EQ(s.table->selectedRow(), 2);
    EXPECT_EQ(s.posted, 1);

    s.click({10, 60});  // the same row again: no change, no notice
    EXPECT_EQ(s.posted, 1);

    s.click({10, 180});  // below the rows: empty selection is allowed
    EXPECT_TRUE(s.table->selectedRowIndexes().empty());
    EXPECT_FALSE(s.table->rowViewAtRow(2, false)->isSelected());
    EXPECT_EQ(s.posted, 2);

    s.table->setAllowsEmptySelection(false);
    // With empty selection forbidden, the click below the rows must leave row 0 selected.
    s.click({10, 5});
    s.click({10, 180});
    EXPECT_EQ(s.table->selectedRow(), 0);
}

TEST(NSTableView, CommandAndShiftClicksExtendAMultipleSelection) {
    TableScene s;
    s.table->setAllowsMultipleSelection(true);
    s.click({10, 5});
    s.click({10, 60}, 1, NSEventModifierFlagCommand);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{0, 2}));
    s.click({10, 5}, 1, NSEventModifierFlagCommand);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{2}));
    // Row 0 was the last row clicked, even though that Command click deselected it, and it still
    // serves as the anchor. Shift on row 4 therefore takes rows 0 to 4, not 2 to 4.
    s.click({10, 110}, 1, NSEventModifierFlagShift);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{0, 1, 2, 3, 4})) << "from the last row clicked";
    s.click({10, 60});
    s.click({10, 110}, 1, NSEventModifierFlagShift);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{2, 3, 4}));
    // With several rows selected, selectedRow gives the highest one.
    EXPECT_EQ(s.table->selectedRow(), 4);
}

TEST(NSTableView, SelectingThroughTheInterfacePostsButAsksNoOne) {
    TableScene s;
    s.rows->refused = {3};
    // The delegate refuses row 3, yet the call selects it: tableViewShouldSelectRow has a say over
    // clicks and not over selection made by the program.
    s.table->selectRowIndexes({3}, false);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{3}));
    EXPECT_EQ(s.posted, 1);
    s.table->selectRowIndexes({1, 4}, false);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{4})) << "single selection keeps the last row";
    s.table->selectRowIndexes({9}, false);
    EXPECT_TRUE(s.table->selectedRowIndexes().empty()) << "rows beyond the table are dropped";
    s.table->setAllowsMultipleSelection(true);
    s.table->selectRowIndexes({0, 1}, false);
    s.table->selectRowIndexes({3}, true);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{0, 1, 3}));
    s.table->deselectRow(1);
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{0, 3}));
    int before = s.posted;
    s.rows->count = 2;
    // Rows 0 and 3 are selected when the table shrinks to two rows. Row 3 is gone, so the reload
    // drops it and posts one notification for the change.
    s.table->reloadData();
    EXPECT_EQ(s.table->selectedRowIndexes(), (NSIndexSet{0})) << "rows that went are deselected";
    EXPECT_EQ(s.posted, before + 1);
}

class Receiver : public NSObject {
public:
    int singles = 0, doubles = 0;
};

TEST(NSTableView, DoubleActionFiresOnceOnADoubleClickAndNotOnASingleOne) {
    TableScene s;
    auto receiver = std::make_shared<Receiver>();
    s.table->setTarget(receiver);
    s.table->setAction([](NSObject& t, const std::shared_ptr<NSControl>&) { ++static_cast<Receiver&>(t).singles; });
    s.table->setDoubleAction([](NSObject& t, const std::shared_ptr<NSControl>& sender) {
        ++static_cast<Receiver&>(t).doubles;
        // The clicked row has to be recorded before the action runs, since actions commonly read
        // it to learn which row was meant.
        EXPECT_EQ(std::static_pointer_cast<NSTableView>(sender)->clickedRow(), 1);
    });
    s.click({10, 30}, 1);
    EXPECT_EQ(receiver->singles, 1);
    EXPECT_EQ(receiver->doubles, 0);
    s.click({10, 30}, 2);
    EXPECT_EQ(receiver->singles, 1);
    EXPECT_EQ(receiver->doubles, 1);
    EXPECT_EQ(s.table->selectedRow(), 1);
}

TEST(NSTableView, CellViewsAreReusedAfterAReload) {
    TableScene s;
    // Five rows by two columns make ten labels.
    EXPECT_EQ(s.rows->made, 10);
    auto before = s.table->viewAtColumn(0, 0, false);
    s.table->reloadData();
    s.table->reloadData();
    EXPECT_EQ(s.rows->made, 10) << "every cell came from the pool";
    s.rows->count = 6;
    s.table->reloadData();
    // The sixth row needs two labels more than the pool can give, so exactly two new ones are
    // made.
    EXPECT_EQ(s.rows->made, 12);
    EXPECT_EQ(std::static_pointer_cast<NSTextField>(s.table->viewAtColumn(1, 5, false))->stringValue(), "b5");
    EXPECT_EQ(s.table->makeViewWithIdentifier("cell"), nullptr) << "the pool is empty while all are shown";
    EXPECT_EQ(s.table->makeViewWithIdentifier("other"), nullptr);
    (void)before;
}

TEST(NSTableView, RowViewsAreAddedTellingTheDelegateAndFoundFromTheirViews) {
    TableScene s;
    EXPECT_EQ(s.rows->addedRows, (std::vector<NSInteger>{0, 1, 2, 3, 4}));
    auto cell = s.table->viewAtColumn(1, 3, false);
    EXPECT_EQ(s.table->rowForView(cell), 3);
    EXPECT_EQ(s.table->columnForView(cell), 1);
    EXPECT_EQ(s.table->rowForView(s.table->rowViewAtRow(2, false)), 2);
    EXPECT_EQ(s.table->rowForView(s.scroll), -1);
    // Row 5 is past the end, so even asking for the view to be made gives null.
    EXPECT_EQ(s.table->rowViewAtRow(5, true), nullptr);
}

TEST(NSTableView, UpdatesInsideBeginAndEndReloadOnce) {
    TableScene s;
    s.rows->addedRows.clear();
    s.table->beginUpdates();
    s.table->reloadData();
    s.table->reloadData();
    // Both reloads are held back until endUpdates, which then runs a single one: five added rows,
    // where two loads would have reported ten.
    EXPECT_TRUE(s.rows->addedRows.empty());
    s.table->endUpdates();
    EXPECT_EQ(s.rows->addedRows.size(), 5u);
}

// A field that takes the focus, as an editable text field does.
class EditableField : public NSTextField {
public:
    using NSTextField::NSTextField;
    bool acceptsFirstResponder() override { return true; }
};

// Hands out a fresh cell with a focusable field each time, bypassing the label pool of its base
// while keeping the base's row count and heights.
class Editables : public Rows {
public:
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView&, const std::shared_ptr<NSTableColumn>&,
                                                        NSInteger) override {
        auto cell = std::make_shared<NSTableCellView>();
        auto field = std::make_shared<EditableField>();
        cell->addSubview(field);
        cell->setTextField(field);
        return cell;
    }
};

TEST(NSTableView, EditingACellHandsItsTextFieldTheFocus) {
    TableScene s;
    auto editables = std::make_shared<Editables>();
    s.table->setDataSource(editables);
    s.table->setDelegate(editables);
    s.table->reloadData();
    s.table->editColumn(1, 2, nullptr, true);
    EXPECT_EQ(s.table->editedRow(), 2);
    EXPECT_EQ(s.table->editedColumn(), 1);
    auto cell = std::static_pointer_cast<NSTableCellView>(s.table->viewAtColumn(1, 2, false));
    EXPECT_EQ(s.window->firstResponder(), cell->textField());
    auto other = std::static_pointer_cast<NSTableCellView>(s.table->viewAtColumn(1, 3, false));
    other->textField()->setEditable(false);
    s.table->editColumn(1, 3, nullptr, true);
    // Field 3 was made uneditable, so the edit is not started and the edited row stays at 2 from
    // the earlier call.
    EXPECT_EQ(s.table->editedRow(), 2) << "a field that cannot edit starts nothing";
}

TEST(NSTableView, ClicksOnLabelsReachTheTableAndButtonsKeepTheirs) {
    TableScene s;
    auto label = s.table->viewAtColumn(0, 1, false);
    CGPoint p = label->convertPointToView({5, 5}, nullptr);
    // The label lies under the point, but the hit goes to the table, which is what lets a click on
    // a cell's text select its row. A control placed in the row view keeps its own hits.
    EXPECT_EQ(s.window->contentView()->hitTest(p), s.table);
    auto button = std::make_shared<NSControl>(CGRect{{0, 0}, {10, 10}});
    s.table->rowViewAtRow(1, false)->addSubview(button);
    EXPECT_EQ(s.window->contentView()->hitTest(button->convertPointToView({5, 5}, nullptr)), button);
}

}  // namespace

namespace {

// A delegate whose data changes while the table asks it for cells.
class Shrinking : public Rows {
public:
    // Set before the nested reload is asked for, so that the later passes over the rows do not ask
    // for another.
    bool reloaded = false;
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView& table, const std::shared_ptr<NSTableColumn>& column,
                                                        NSInteger row) override {
        if (!reloaded && row == 3) {
            reloaded = true;
            count = 2;
            table.reloadData();
        }
        return Rows::tableViewViewForTableColumn(table, column, row);
    }
};

TEST(NSTableView, AReloadFromInsideTheDelegateWaitsForTheCurrentOne) {
    TableScene s;
    auto shrinking = std::make_shared<Shrinking>();
    s.table->setDataSource(shrinking);
    s.table->setDelegate(shrinking);
    s.table->reloadData();
    EXPECT_TRUE(shrinking->reloaded);
    EXPECT_EQ(s.table->numberOfRows(), 2);
    // One row view for each of the two remaining rows. Views left over from the interrupted pass
    // over five rows would show up here as extra subviews.
    EXPECT_EQ(s.table->subviews().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<NSTextField>(s.table->viewAtColumn(0, 1, false))->stringValue(), "a1");
}

}  // namespace
