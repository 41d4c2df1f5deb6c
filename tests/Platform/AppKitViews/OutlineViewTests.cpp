/*
 * Tests an outline view over a small tree of nodes: which rows show, at what level, what is
 * selected, and where cells and triangles sit. One object serves the tree and the cell views and
 * counts selection changes; a scene joins it to an outline, finds nodes by name and lists the rows
 * as text. Tests expand or collapse nodes and then compare that list or ask the outline directly.
 * Rows count visible items only, so a row number can mean another item after each expand or
 * collapse, while a node pointer keeps its meaning.
 */
#include <gtest/gtest.h>

#include "AppKit/NSButton.h"
#include "AppKit/NSOutlineView.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSTextField.h"
#include "ViewTesting.h"

using T = NSEventType;

namespace {

class Node : public NSObject {
public:
    // The folder flag reads the member children, because c has been moved from by then. This needs
    // children to be declared, and so initialised, before folder.
    Node(std::string n, std::vector<std::shared_ptr<Node>> c = {}, bool folder = false)
        : name(std::move(n)), children(std::move(c)), folder(folder || !children.empty()) {}
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
    bool folder;
};

// Gives no folder flag, so a node made here is a folder only if it has children. The empty folder
// E is therefore built directly.
std::shared_ptr<Node> node(std::string name, std::vector<std::shared_ptr<Node>> children = {}) {
    return std::make_shared<Node>(std::move(name), std::move(children));
}

class OutlineTree : public NSObject, public NSOutlineViewDataSource, public NSOutlineViewDelegate {
public:
    // A (a1, a2 (a2x)), B, C (c1), E (an empty folder)
    std::vector<std::shared_ptr<Node>> roots = {node("A", {node("a1"), node("a2", {node("a2x")})}), node("B"),
                                                node("C", {node("c1")}), std::make_shared<Node>("E", std::vector<std::shared_ptr<Node>>{}, true)};
    int selectionChanges = 0;

    // A null item stands for the root, whose children are the top nodes. The result is a reference
    // into the tree, so it must not be kept across a change to that list.
    const std::vector<std::shared_ptr<Node>>& kids(const NSOutlineItem& item) {
        return item ? std::static_pointer_cast<Node>(item)->children : roots;
    }
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView&, const NSOutlineItem& item) override {
        return static_cast<NSInteger>(kids(item).size());
    }
    NSOutlineItem outlineViewChildOfItem(NSOutlineView&, NSInteger i, const NSOutlineItem& item) override {
        return kids(item)[static_cast<std::size_t>(i)];
    }
    // Answers from the flag and not from the number of children, so E can be expanded though it
    // has none.
    bool outlineViewIsItemExpandable(NSOutlineView&, const NSOutlineItem& item) override {
        return std::static_pointer_cast<Node>(item)->folder;
    }
    std::shared_ptr<NSView> outlineViewViewForTableColumn(NSOutlineView& outline, const std::shared_ptr<NSTableColumn>&,
                                                          const NSOutlineItem& item) override {
        // Asks for a reusable label first. A new one gets the same identifier, so that it can be
        // found for reuse later.
        auto label = std::dynamic_pointer_cast<NSTextField>(outline.makeViewWithIdentifier("name"));
        if (!label) {
            label = NSTextField::labelWithString("");
            label->setIdentifier("name");
        }
        // Set on both paths, since a reused label may still carry the name of another node.
        label->setStringValue(std::static_pointer_cast<Node>(item)->name);
        return label;
    }
    void outlineViewSelectionDidChange(const NSNotificationPtr&) override { ++selectionChanges; }
};

struct OutlineScene {
    std::shared_ptr<NSOutlineView> outline;
    std::shared_ptr<OutlineTree> tree = std::make_shared<OutlineTree>();
    // The view can be passed in, so that a subclass runs with the same tree and column.
    explicit OutlineScene(std::shared_ptr<NSOutlineView> view = NSOutlineView::create({{0, 0}, {300, 200}}))
        : outline(std::move(view)) {
        auto column = NSTableColumn::create("name");
        column->setWidth(294);
        outline->addTableColumn(column);
        // Without spacing, a row's y is simply its number times the row height, which keeps the
        // expected frames simple.
        outline->setIntercellSpacing({0, 0});
        outline->setDataSource(tree);
        outline->setDelegate(tree);
        outline->layoutSubtreeIfNeeded();
    }
    std::shared_ptr<Node> find(const std::string& name) {
        // Searches depth first and returns the first match, or null. The lambda needs a
        // std::function with a name to call itself. If a node is its own descendant, searching for
        // a name that comes after it would not end.
        std::function<std::shared_ptr<Node>(const std::vector<std::shared_ptr<Node>>&)> walk =
            [&](const std::vector<std::shared_ptr<Node>>& list) -> std::shared_ptr<Node> {
            for (auto& n : list) {
                if (n->name == name) return n;
                if (auto f = walk(n->children)) return f;
            }
            return nullptr;
        };
        return walk(tree->roots);
    }
    // "name:level" of every row.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // Walks visible rows only, so children of a collapsed item do not appear.
        for (NSInteger r = 0; r < outline->numberOfRows(); ++r)
            out.push_back(std::static_pointer_cast<Node>(outline->itemAtRow(r))->name + ":" +
                          std::to_string(outline->levelForRow(r)));
        return out;
    }
};

TEST(NSOutlineView, ExpandingAndCollapsingChangesRowsAndLevels) {
    using Rows = std::vector<std::string>;
    // The steps share one scene and run in order, so each expected list depends on the steps
    // before it. The children flag passes the change on to descendants: a plain collapse of A
    // remembers that a2 was open, one with the flag does not.
    struct Step {
        const char* item;
        bool expand;
        bool children;
        Rows rows;
    } steps[] = {
        {"A", true, false, {"A:0", "a1:1", "a2:1", "B:0", "C:0", "E:0"}},
        {"a2", true, false, {"A:0", "a1:1", "a2:1", "a2x:2", "B:0", "C:0", "E:0"}},
        {"A", false, false, {"A:0", "B:0", "C:0", "E:0"}},
        {"A", true, false, {"A:0", "a1:1", "a2:1", "a2x:2", "B:0", "C:0", "E:0"}},  // a2 stayed expanded
        {"A", false, true, {"A:0", "B:0", "C:0", "E:0"}},
        {"A", true, false, {"A:0", "a1:1", "a2:1", "B:0", "C:0", "E:0"}},  // collapsed with its parent
        {"B", true, false, {"A:0", "a1:1", "a2:1", "B:0", "C:0", "E:0"}},   // not expandable
        {"E", true, false, {"A:0", "a1:1", "a2:1", "B:0", "C:0", "E:0"}},   // expands to nothing
        {"C", true, true, {"A:0", "a1:1", "a2:1", "B:0", "C:0", "c1:1", "E:0"}},
    };
    OutlineScene s;
    EXPECT_EQ(s.rows(), (Rows{"A:0", "B:0", "C:0", "E:0"}));
    for (const auto& step : steps) {
        auto item = s.find(step.item);
        if (step.expand)
            s.outline->expandItem(item, step.children);
        else
            s.outline->collapseItem(item, step.children);
        EXPECT_EQ(s.rows(), step.rows) << (step.expand ? "expand " : "collapse ") << step.item;
    }
    // Being expanded is a state of its own: E has it though no row was added, while B was refused.
    EXPECT_TRUE(s.outline->isItemExpanded(s.find("E")));
    EXPECT_FALSE(s.outline->isItemExpanded(s.find("B")));
    EXPECT_TRUE(s.outline->isItemExpanded(nullptr)) << "the root";
}

TEST(NSOutlineView, ItemsRowsLevelsAndParentsAnswerEachOther) {
    OutlineScene s;
    s.outline->expandItem(s.find("A"));
    // With A open the rows are A, a1, a2, B, numbered 0 to 3.
    EXPECT_EQ(s.outline->rowForItem(s.find("a2")), 2);
    EXPECT_EQ(s.outline->itemAtRow(3), s.find("B"));
    EXPECT_EQ(s.outline->levelForItem(s.find("a1")), 1);
    EXPECT_EQ(s.outline->parentForItem(s.find("a1")), s.find("A"));
    EXPECT_EQ(s.outline->parentForItem(s.find("A")), nullptr);
    EXPECT_EQ(s.outline->rowForItem(s.find("a2x")), -1) << "hidden under a collapsed item";
    EXPECT_EQ(s.outline->levelForItem(s.find("a2x")), -1);
    EXPECT_EQ(s.outline->itemAtRow(99), nullptr);
    EXPECT_TRUE(s.outline->isExpandable(s.find("C")));
    EXPECT_FALSE(s.outline->isExpandable(s.find("c1")));
    // Passing false asks for a view that already exists, rather than having one made. The cast
    // holds because the delegate hands out text fields.
    auto cell = std::static_pointer_cast<NSTextField>(s.outline->viewAtColumn(0, 1, false));
    EXPECT_EQ(cell->stringValue(), "a1");
}

TEST(NSOutlineView, TheSelectionFollowsItsItems) {
    OutlineScene s;
    s.outline->selectRowIndexes({1}, false);  // B
    EXPECT_EQ(s.tree->selectionChanges, 1);
    s.outline->expandItem(s.find("A"));
    // Opening A puts a1 and a2 above B, which moves from row 1 to row 3.
    EXPECT_EQ(s.outline->selectedRow(), 3);
    EXPECT_EQ(s.tree->selectionChanges, 2) << "the selected row moved";
    s.outline->selectRowIndexes({1}, false);  // a1
    s.outline->collapseItem(s.find("A"));
    EXPECT_TRUE(s.outline->selectedRowIndexes().empty()) << "a hidden item is no longer selected";
    // Four changes: selecting B, its move, selecting a1, and losing a1 in the collapse.
    EXPECT_EQ(s.tree->selectionChanges, 4);
}

TEST(NSOutlineView, CellsAreIndentedByLevelAfterTheTriangle) {
    OutlineScene s;
    s.outline->setIndentationPerLevel(16);
    s.outline->expandItem(s.find("A"));
    s.outline->expandItem(s.find("a2"));
    // The cell starts one indent further in than its level, leaving room for the triangle: x is (0
    // + 1) * 16 = 16, and 294 - 16 = 278 is left.
    EXPECT_EQ(s.outline->frameOfCellAtColumn(0, 0), (CGRect{{16, 0}, {278, 24}}));
    // Row 3 is a2x at level 2: x is 3 * 16 = 48, y is 3 * 24 = 72, and the width is 294 - 48 =
    // 246.
    EXPECT_EQ(s.outline->frameOfCellAtColumn(0, 3), (CGRect{{48, 72}, {246, 24}}));
    EXPECT_EQ(s.outline->frameOfOutlineCellAtRow(0), (CGRect{{0, 0}, {16, 24}}));
    // Row 2 is a2 at level 1, so its triangle fills x 16 to 32, right before its cell.
    EXPECT_EQ(s.outline->frameOfOutlineCellAtRow(2), (CGRect{{16, 48}, {16, 24}}));
    EXPECT_EQ(s.outline->frameOfOutlineCellAtRow(1), CGRectZero) << "a1 cannot expand";
}

// Cells placed by a subclass's own cell frames, as list screens do.
class FixedIndentOutline : public NSOutlineView {
public:
    using NSOutlineView::NSOutlineView;
    // An empty frame for each row leaves the triangle no place.
    CGRect frameOfOutlineCellAtRow(NSInteger) override { return CGRectZero; }
    CGRect frameOfCellAtColumn(NSInteger column, NSInteger row) override {
        CGRect base = NSOutlineView::frameOfCellAtColumn(column, row);
        // Only x and width are replaced; y and height stay those of the base class. In a view 300
        // wide, level 1 gives x 25 and width 300 - 25 - 35 = 240.
        CGFloat x = static_cast<CGFloat>(levelForRow(row)) * 25;
        return {{x, base.origin.y}, {frame().size.width - x - 35, base.size.height}};
    }
};

TEST(NSOutlineView, CellViewsSitWhereASubclassPutsTheCells) {
    OutlineScene s(std::make_shared<FixedIndentOutline>(CGRect{{0, 0}, {300, 200}}));
    s.outline->expandItem(s.find("A"));
    s.outline->expandItem(s.find("a2"));
    struct Case {
        NSInteger row;
        CGFloat x, width;
    } cases[] = {{0, 0, 265}, {1, 25, 240}, {3, 50, 215}};
    for (const auto& c : cases) {
        auto cell = s.outline->viewAtColumn(0, c.row, false);
        // The cell's frame is relative to its parent view, so its bounds are converted to the
        // outline before comparing.
        CGRect inTable = cell->convertRectToView(cell->bounds(), s.outline);
        EXPECT_EQ(inTable.origin.x, c.x) << "row " << c.row;
        EXPECT_EQ(inTable.size.width, c.width) << "row " << c.row;
    }
    // No triangle where the subclass gives it no room.
    for (auto& sub : s.outline->rowViewAtRow(0, false)->subviews()) {
        // A row with no button at all passes too; only a visible one fails.
        if (std::dynamic_pointer_cast<NSButton>(sub)) {
            EXPECT_TRUE(sub->isHidden());
        }
    }
}

// Finds the button in a row view, or returns null. More than one fails the test but does not stop
// it, since an ASSERT cannot be used in a function that returns a value.
std::shared_ptr<NSButton> triangle(const std::shared_ptr<NSTableRowView>& row) {
    std::shared_ptr<NSButton> found;
    int count = 0;
    for (auto& sub : row->subviews())
        if (auto b = std::dynamic_pointer_cast<NSButton>(sub)) {
            found = b;
            ++count;
        }
    EXPECT_LE(count, 1) << "one triangle a row view";
    return found;
}

TEST(NSOutlineView, TheDisclosureTriangleExpandsAndCollapsesItsRow) {
    auto window = NSWindow::create({{0, 0}, {300, 200}});
    OutlineScene s;
    window->contentView()->addSubview(s.outline);
    auto t = triangle(s.outline->rowViewAtRow(0, false));
    // Must stop here on null, as the next lines use the pointer.
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isHidden());
    EXPECT_EQ(t->state(), NSControlStateValueOff);
    auto press = [&](const std::shared_ptr<NSButton>& b) {
        // The point is in the button's own coordinates; a null target view converts it to those of
        // the window, which mouse events use.
        CGPoint p = b->convertPointToView({8, 12}, nullptr);
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseDown, p, 0, 0, window));
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseUp, p, 0, 0, window));
    };
    press(t);
    EXPECT_TRUE(s.outline->isItemExpanded(s.find("A")));
    EXPECT_EQ(s.outline->numberOfRows(), 6);
    // Looked up again, because expanding may have given the row another view.
    auto again = triangle(s.outline->rowViewAtRow(0, false));
    EXPECT_EQ(again->state(), NSControlStateValueOn);
    EXPECT_TRUE(triangle(s.outline->rowViewAtRow(1, false)) == nullptr ||
                triangle(s.outline->rowViewAtRow(1, false))->isHidden())
        << "a1 cannot expand";
    press(again);
    EXPECT_FALSE(s.outline->isItemExpanded(s.find("A")));
    EXPECT_EQ(s.outline->numberOfRows(), 4);
}

// Opening and closing A several times gives row views the chance to be used again. If each use
// added a button, triangle would count more than one and fail.
TEST(NSOutlineView, ReusedRowViewsKeepOneTriangle) {
    OutlineScene s;
    for (int i = 0; i < 3; ++i) {
        s.outline->expandItem(s.find("A"));
        s.outline->collapseItem(s.find("A"));
    }
    s.outline->expandItem(s.find("A"));
    for (NSInteger r = 0; r < s.outline->numberOfRows(); ++r) {
        auto t = triangle(s.outline->rowViewAtRow(r, false));
        bool expandable = s.outline->isExpandable(s.outline->itemAtRow(r));
        // An absent and a hidden triangle count the same; what matters is that one shows exactly
        // where the item can expand.
        EXPECT_EQ(t && !t->isHidden(), expandable) << "row " << r;
    }
}

TEST(NSOutlineView, ItemsThatAreTheirOwnAncestorsDoNotExpandForever) {
    OutlineScene s;
    auto loop = s.find("C");
    // C now holds c1 and itself, so following its children without a check would never end.
    loop->children.push_back(loop);
    s.outline->expandItem(loop);
    // The inner C gets a row at level 1, but its own children are not listed again, though it is
    // the same node as the open one above.
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"A:0", "B:0", "C:0", "c1:1", "C:1", "E:0"}));
    loop->children.pop_back();  // the tree owns its nodes: undo the cycle
}

}  // namespace
