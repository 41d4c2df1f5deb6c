// The list base views: selection frames, the outline's cell frames and
// chevrons, and editing on a double-click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "AppKit/NSTableCellView.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSWindow.h"
#include "Base/BaseCollectionViewItem.h"
#include "Base/BaseOutlineView.h"
#include "Base/BaseTableHeaderView.h"
#include "Base/BaseTableRowView.h"
#include "Base/BaseTableView.h"
#include "Base/DisclosureButton.h"
#include "NSControl/ControlHandlers.h"
#include "Foundation/NSBundle.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace {

// The chevrons come from a bundle of the test's own: the application's
// "chevron.down" and a stand-in "chevron.right" of the same style.
class ChevronBundle : public ::testing::Test {
protected:
    // Builds the bundle on disk for each test, before the test body asks for an image by name. The
    // copy_file overload without an error code throws when the source icon is missing, so a wrong
    // ZR_TEST_SOURCE_DIR fails here and not later as a missing image.
    void SetUp() override {
        std::string resources = dir_ / "Icons.app/Contents/Resources";
        std::filesystem::create_directories(resources);
        std::filesystem::copy_file(std::string(ZR_TEST_SOURCE_DIR) + "/resources/VelmoraMenu/Resources/chevron.down.svg",
                                   resources + "/chevron.down.svg");
        zrtest::writeFile(resources + "/chevron.right.svg",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18\" height=\"18\" viewBox=\"0 0 18 18\">"
                          "<polyline points=\"6.5,4 11.5,9 6.5,14\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\" "
                          "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>");
        // The main bundle path is set through a static call and so outlives the fixture. It is set
        // last, when both icons are already in place.
        NSBundle::setMainBundlePath(dir_ / "Icons.app");
    }
    // Runs before dir_ is destroyed, so the main bundle stops pointing into the temporary folder
    // while that folder is still there.
    void TearDown() override { NSBundle::setMainBundlePath(std::nullopt); }
    zrtest::TempDir dir_;
};

// A tree item that owns its children and has no pointer back to its parent, so no reference cycle
// can form. Children passed to the constructor must exist first, so trees are built from the
// leaves up.
struct Node : NSObject {
    explicit Node(std::string n, std::vector<std::shared_ptr<Node>> c = {}) : name(std::move(n)), children(std::move(c)) {}
    std::string name;
    std::vector<std::shared_ptr<Node>> children;
};

// Data source and delegate in one, over a tree of Node. A null item stands for the invisible root,
// whose children are the top-level rows.
struct Tree : NSOutlineViewDataSource, NSOutlineViewDelegate {
    std::vector<std::shared_ptr<Node>> roots;
    // The cast is unchecked: it holds because outlineViewChildOfItem hands out Node objects only.
    // The result is a reference into the tree, so it is good only until that vector changes.
    const std::vector<std::shared_ptr<Node>>& of(const NSOutlineItem& item) {
        return item ? std::static_pointer_cast<Node>(item)->children : roots;
    }
    NSInteger outlineViewNumberOfChildrenOfItem(NSOutlineView&, const NSOutlineItem& item) override {
        return static_cast<NSInteger>(of(item).size());
    }
    // The index is not checked. It has to stay below the count that
    // outlineViewNumberOfChildrenOfItem gives for the same item.
    NSOutlineItem outlineViewChildOfItem(NSOutlineView&, NSInteger i, const NSOutlineItem& item) override {
        return of(item)[static_cast<std::size_t>(i)];
    }
    // Worked out afresh from the children at each call, so a leaf that gains a child becomes
    // expandable as soon as the outline asks again. The test that adds "b1" to b depends on this.
    // The root itself answers false.
    bool outlineViewIsItemExpandable(NSOutlineView&, const NSOutlineItem& item) override {
        return item && !std::static_pointer_cast<Node>(item)->children.empty();
    }
    std::shared_ptr<NSView> outlineViewViewForTableColumn(NSOutlineView&, const std::shared_ptr<NSTableColumn>&,
                                                          const NSOutlineItem& item) override {
        return NSTextField::labelWithString(std::static_pointer_cast<Node>(item)->name);
    }
    // Row views are reused as the platform's delegates do.
    std::shared_ptr<NSTableRowView> outlineViewRowViewForItem(NSOutlineView& outline, const NSOutlineItem&) override {
        // Finds a row view by the identifier given to new ones below. The cast turns a view of
        // another class into null, and then a new row view is made.
        if (auto reused = std::dynamic_pointer_cast<BaseTableRowView>(outline.makeViewWithIdentifier("row")))
            return reused;
        auto row = BaseTableRowView::create();
        // Without this identifier the lookup above would have nothing to find, and the checks that
        // a reload leaves one button per row view would not exercise reuse.
        row->setIdentifier("row");
        return row;
    }
};

// An outline over a small tree with everything expanded: row 0 is a, row 1 is a1, row 2 is a2 and
// row 3 is b, at levels 0, 1, 2 and 0. Members are initialised in the order they are declared, so
// a2 must stand before a1 and a1 before a.
struct Outline {
    std::shared_ptr<Tree> tree = std::make_shared<Tree>();
    std::shared_ptr<BaseOutlineView> view;
    std::shared_ptr<Node> a2 = std::make_shared<Node>("a2");
    std::shared_ptr<Node> a1 = std::make_shared<Node>("a1", std::vector{a2});
    std::shared_ptr<Node> a = std::make_shared<Node>("a", std::vector{a1});
    std::shared_ptr<Node> b = std::make_shared<Node>("b");

    // Makes the columns share the width evenly, less 3 points each: 297 for one column in 300, 147
    // each for two. The data source and delegate are set before the items are expanded, because
    // expanding asks them for children.
    explicit Outline(CGFloat width, int columns = 1) {
        tree->roots = {a, b};
        view = BaseOutlineView::create({{0, 0}, {width, 200}});
        for (int c = 0; c < columns; ++c) {
            auto column = NSTableColumn::create("c" + std::to_string(c));
            column->setWidth(width / columns - 3);
            view->addTableColumn(column);
        }
        view->setDataSource(tree);
        view->setDelegate(std::static_pointer_cast<NSOutlineViewDelegate>(tree));
        // From the top down: a1 only becomes a row once its parent a is expanded. After both calls
        // there are four rows.
        view->expandItem(a);
        view->expandItem(a1);
        view->layout();
    }
    // Finds the chevron button by its tag, 9999. The false asks for no new row view, so a row that
    // has none gives null, as does a row view without such a button.
    std::shared_ptr<DisclosureButton> button(NSInteger row) {
        auto rv = view->rowViewAtRow(row, false);
        return rv ? std::dynamic_pointer_cast<DisclosureButton>(rv->viewWithTag(9999)) : nullptr;
    }
};

// The expected width is the view's width less 25 per level and less 35, with zero as the floor.
// Level 2 in 300 gives 300 - 50 - 35 = 215; level 2 in 80 would give -5 and so becomes 0, while x
// stays at 50.
TEST_F(ChevronBundle, CellsAreIndented25PerLevelAndLeave35OnTheRightNeverLessThanNothing) {
    struct Case {
        const char* name;
        CGFloat width;
        int columns;
        NSInteger row;
        CGFloat x, w;
    } cases[] = {
        {"level 0 in 300", 300, 1, 0, 0, 265},
        {"level 1 in 300", 300, 1, 1, 25, 240},
        {"level 2 in 300", 300, 1, 2, 50, 215},
        {"second top-level row", 300, 1, 3, 0, 265},
        {"level 2 in 80: nothing left", 80, 1, 2, 50, 0},
        {"level 1 in 50: nothing left", 50, 1, 1, 25, 0},
        {"level 0 in exactly 35", 35, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Outline o(c.width, c.columns);
        // The row numbers in the table of cases mean the intended levels only while both
        // expansions have worked, so the test stops here if they have not.
        ASSERT_EQ(o.view->numberOfRows(), 4) << c.name;
        // The qualified call skips the override and gives the plain outline's frame. The override
        // may change x and the width only, so y and the height are compared with this one.
        CGRect base = o.view->NSOutlineView::frameOfCellAtColumn(0, c.row);
        CGRect cell = o.view->frameOfCellAtColumn(0, c.row);
        EXPECT_EQ(cell.origin.x, c.x) << c.name;
        EXPECT_EQ(cell.size.width, c.w) << c.name;
        EXPECT_EQ(cell.origin.y, base.origin.y) << c.name;
        EXPECT_EQ(cell.size.height, base.size.height) << c.name;
    }
    // With two columns each column's cell takes the same indented span.
    Outline two(300, 2);
    // The width comes from the whole view and not from the column: 300 - 50 - 35 = 215 for both,
    // although each column is only 147 wide.
    for (NSInteger column = 0; column < 2; ++column) {
        CGRect cell = two.view->frameOfCellAtColumn(column, 2);
        EXPECT_EQ(cell.origin.x, 50);
        EXPECT_EQ(cell.size.width, 215);
    }
    // No row or no column: the table's own (empty) frame.
    EXPECT_TRUE(CGRectIsEmpty(two.view->frameOfCellAtColumn(0, 9)));
    // The two columns have the indices 0 and 1, so 2 and -1 lie just outside on either side.
    EXPECT_TRUE(CGRectIsEmpty(two.view->frameOfCellAtColumn(2, 0)));
    EXPECT_TRUE(CGRectIsEmpty(two.view->frameOfCellAtColumn(-1, 0)));
    // The outline's own disclosure cell takes no room, since the chevron button on the right does
    // its work.
    EXPECT_TRUE(CGRectIsEmpty(two.view->frameOfOutlineCellAtRow(0)));
}

// Each row has a button, also those that cannot be expanded: there it is hidden and off, not
// absent. That lets a reused row view switch between the two by changing the button it already
// has.
TEST_F(ChevronBundle, ExpandableRowsShowAChevronThatFollowsTheirState) {
    Outline o(300);
    auto down = NSImage::imageNamed("chevron.down"), right = NSImage::imageNamed("chevron.right");
    // Both images must exist, or the comparison of icons below could pass with null on both sides.
    ASSERT_TRUE(down && right);
    struct Row {
        NSInteger row;
        bool hidden;
        NSControlStateValue state;
    } rows[] = {{0, false, NSControlStateValueOn}, {1, false, NSControlStateValueOn}, {2, true, NSControlStateValueOff},
                {3, true, NSControlStateValueOff}};
    for (const auto& r : rows) {
        auto button = o.button(r.row);
        ASSERT_TRUE(button) << r.row;
        EXPECT_EQ(button->isHidden(), r.hidden) << r.row;
        EXPECT_EQ(button->state(), r.state) << r.row;
        EXPECT_EQ(button->iconView()->image(), r.state == NSControlStateValueOn ? down : right) << r.row;
        // One button per row view, 20 x 30, 15 from the right, centred.
        auto rowView = o.view->rowViewAtRow(r.row, false);
        // Looking up a tag yields one view even if there are several, so the subviews are counted
        // to catch a second button on the same row view.
        int buttons = 0;
        for (auto& sub : rowView->subviews()) buttons += std::dynamic_pointer_cast<DisclosureButton>(sub) ? 1 : 0;
        EXPECT_EQ(buttons, 1);
        CGRect f = button->frame();
        EXPECT_EQ(f.size.width, 20);
        EXPECT_EQ(f.size.height, 30);
        // The 20 points of the button and the 15 beside it make up the 35 that the cell frames
        // leave free. In a row 300 wide the button starts at 265, where a level 0 cell ends.
        EXPECT_EQ(f.origin.x + f.size.width, rowView->bounds().size.width - 15);
        // Half of the button's height is 15, so this compares the two middles. In a row 26 high
        // the button's y is -2: it is taller than the row and reaches 2 points past both edges.
        EXPECT_DOUBLE_EQ(f.origin.y + 15, rowView->bounds().size.height / 2);
        EXPECT_EQ(button->tag(), 9999);
        EXPECT_EQ(button->buttonType(), NSButtonType::toggle);
        EXPECT_FALSE(button->isBordered());
        EXPECT_TRUE(button->title().empty());
        // The icon is 10 x 10 in the middle and lets clicks through.
        button->layout();
        // Centred in the 20 x 30 button: (20 - 10) / 2 = 5 and (30 - 10) / 2 = 10.
        EXPECT_TRUE(CGRectEqualToRect(button->iconView()->frame(), CGRect{{5, 10}, {10, 10}}));
        // hitTest takes a point in the superview's coordinates, hence the conversion. The point
        // lies inside the icon's frame as well, so getting the button back shows that the icon
        // view does not take the click. A hidden button is not hit at all.
        CGPoint middle = button->convertPointToView({10, 15}, button->superview());
        EXPECT_EQ(button->hitTest(middle), r.hidden ? nullptr : button) << r.row;
    }
}

// A press and release in the middle of the button, through the window.
void click(const std::shared_ptr<NSWindow>& window, NSView& button) {
    // Converting to a null view gives window coordinates, which is what mouse events carry. The
    // button must therefore be in the window already, and laid out.
    CGPoint p = button.convertPointToView({10, 15}, nullptr);
    window->sendEvent(NSEvent::mouseEvent(NSEventType::leftMouseDown, p, 0, 0, window));
    window->sendEvent(NSEvent::mouseEvent(NSEventType::leftMouseUp, p, 0, 0, window));
}

// Follows one click from the window to the button, its handler and the outline, and back to the
// button's state and icon. The pointer to row 0's button is kept throughout, so the comparisons
// also show that the button is updated in place and not replaced.
TEST_F(ChevronBundle, ClickingTheChevronCollapsesAndExpandsAndReloadingReusesTheButton) {
    Outline o(300);
    auto window = NSWindow::create({{0, 0}, {300, 200}});
    window->contentView()->addSubview(o.view);
    o.view->layout();
    auto button = o.button(0);
    ASSERT_TRUE(button);
    click(window, *button);
    EXPECT_FALSE(o.view->isItemExpanded(o.a));
    // Only a and b are left; a1 and a2 went with their collapsed ancestor.
    EXPECT_EQ(o.view->numberOfRows(), 2);
    // The row kept its view, whose chevron points right again.
    EXPECT_EQ(o.button(0), button);
    EXPECT_EQ(button->state(), NSControlStateValueOff);
    EXPECT_EQ(button->iconView()->image(), NSImage::imageNamed("chevron.right"));
    click(window, *button);
    EXPECT_TRUE(o.view->isItemExpanded(o.a));
    // Children keep the state they had.
    EXPECT_TRUE(o.view->isItemExpanded(o.a1));
    // Had a1 come back collapsed, there would be three rows: a, a1 and b.
    EXPECT_EQ(o.view->numberOfRows(), 4);
    EXPECT_EQ(button->state(), NSControlStateValueOn);

    // Reloading hands the row views to the rows again: each keeps one button.
    o.view->reloadData();
    for (NSInteger r = 0; r < o.view->numberOfRows(); ++r) {
        int buttons = 0;
        for (auto& sub : o.view->rowViewAtRow(r, false)->subviews())
            buttons += std::dynamic_pointer_cast<DisclosureButton>(sub) ? 1 : 0;
        // A reused row view that was given another chevron each time it was set up would show 2
        // here.
        EXPECT_EQ(buttons, 1) << r;
    }
    EXPECT_EQ(o.button(0), button);

    // An item made expandable later: its reload shows the chevron.
    o.b->children.push_back(std::make_shared<Node>("b1"));
    // The false leaves the children out of the reload. The item is still collapsed, so b1 adds no
    // row and b stays at row 3.
    o.view->reloadItem(o.b, false);
    auto bButton = o.button(3);
    ASSERT_TRUE(bButton);
    EXPECT_FALSE(bButton->isHidden());
    EXPECT_EQ(bButton->state(), NSControlStateValueOff);

    // A click for a row view that left the table does nothing.
    auto orphan = o.button(1);
    // The shared pointer taken above keeps the button alive while its row view leaves the table.
    o.view->rowViewAtRow(1, false)->removeFromSuperview();
    // The handler is called directly because a click through the window can no longer reach a view
    // outside its hierarchy. With no row to be found for the button, a1 must stay expanded.
    zr::clickedHandler(*orphan)(*orphan);
    EXPECT_TRUE(o.view->isItemExpanded(o.a1));
    // Nor one after the outline went away.
    auto handler = zr::clickedHandler(*button);
    // The window's content view holds one reference to the outline and o.view the other. Both are
    // given up, so that the handler copied above runs after the outline is gone.
    o.view->removeFromSuperview();
    o.view.reset();
    // No expectation follows: the check is that the call returns.
    handler(*button);
}

// The outline as drawn: indented labels, chevrons on the right of the
// expandable rows (down for the expanded ones), a selected row's frame.
TEST_F(ChevronBundle, RendersChevronsAndSelectionInLightAndDark) {
    for (const char* name : {"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"}) {
        bool dark = std::string(name).find("Dark") != std::string::npos;
        Outline o(300);
        // Leaves a, a1 and b as rows 0 to 2. The first two can be expanded, one open and one
        // closed, so both icons are drawn, and row 2 is the one without a chevron.
        o.view->collapseItem(o.a1);
        o.view->setAppearance(NSAppearance::appearanceNamed(name));
        o.view->selectRowIndexes({0}, false);
        o.view->layoutSubtreeIfNeeded();
        // The table is as tall as its rows.
        ASSERT_EQ(o.view->frame().size.height, 78);
        auto canvas = zrtest::makeCanvas(300, 78, 2);
        o.view->displayInContext(*canvas, o.view->frame());
        auto image = canvas->makeImage();
        ASSERT_TRUE(zrtest::savePNG(image, std::string("base-outline-") + (dark ? "dark" : "light")));
        // The chevrons of rows 0 and 1 are drawn in the middle of their
        // buttons (20 points wide, 15 from the right edge); row 2 has none.
        auto inkAround = [&](int row) {
            // Counts the pixels whose red differs by more than 10 from the row's background, in
            // the area where the icon is drawn. Coordinates are in points times 2, the scale of
            // the canvas.
            int ink = 0;
            // Sampled at x = 250, left of the button, which starts at 265. Each row supplies its
            // own background, so the selected row 0 is compared with its own fill.
            auto background = zrtest::pixelAt(image, 2 * 250, 2 * (26 * row + 13));
            // The icon is 10 wide and starts 5 into the button, so it covers x from 270 to 280.
            // Vertically it lies 8 to 18 below the row's top, within the 6 to 20 that are scanned.
            for (int x = 2 * 270; x < 2 * 280; ++x)
                for (int y = 2 * (26 * row + 6); y < 2 * (26 * row + 20); ++y)
                    ink += std::abs(zrtest::pixelAt(image, x, y).r - background.r) > 10 ? 1 : 0;
            return ink;
        };
        EXPECT_GT(inkAround(0), 10) << name;
        EXPECT_GT(inkAround(1), 10) << name;
        // The button of row 2 is hidden, so not one pixel may differ.
        EXPECT_EQ(inkAround(2), 0) << name;
    }
}

// Checks the same frame on a table row view and on a collection view item: hidden until selected,
// 15 points of rounding, above the other sublayers, and as large as the view after layout.
TEST(SelectionFrame, ShowsOnlyWhileSelectedAndRowsAreNeverEmphasised) {
    auto row = BaseTableRowView::create({{0, 0}, {200, 40}});
    auto& frame = row->borderLayer();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->cornerRadius(), 15);
    EXPECT_FALSE(frame->isGradient());
    ASSERT_TRUE(row->layer());
    // The last sublayer is drawn on top, so the frame is not covered by the row's other layers.
    EXPECT_EQ(row->layer()->sublayers().back(), frame);
    EXPECT_EQ(row->layer()->cornerRadius(), 15);
    row->setSelected(true);
    EXPECT_FALSE(frame->isHidden());
    // The row must refuse this value: a table emphasises the selected rows of a focused list, and
    // an emphasised row would get the system's highlight.
    row->setEmphasized(true);
    EXPECT_FALSE(row->isEmphasized());
    row->layout();
    EXPECT_TRUE(CGRectEqualToRect(frame->frame(), CGRect{{0, 0}, {200, 40}}));
    row->setSelected(false);
    EXPECT_TRUE(frame->isHidden());

    // The item is a controller, so the rounding and the frame sit on the layer of its view. The
    // item is made without a collection view and must already have a default function.
    auto item = std::make_shared<BaseCollectionViewItem>();
    EXPECT_EQ(item->function(), Function::smartScan);
    item->view()->setFrame({{0, 0}, {120, 90}});
    EXPECT_EQ(item->view()->layer()->sublayers().back(), item->borderLayer());
    EXPECT_EQ(item->view()->layer()->cornerRadius(), 15);
    EXPECT_TRUE(item->borderLayer()->isHidden());
    item->setSelected(true);
    EXPECT_TRUE(item->isSelected());
    EXPECT_FALSE(item->borderLayer()->isHidden());
    // Called by hand, since the view is in no window whose layout would lead to it.
    item->viewDidLayout();
    EXPECT_TRUE(CGRectEqualToRect(item->borderLayer()->frame(), CGRect{{0, 0}, {120, 90}}));
    item->setSelected(false);
    EXPECT_TRUE(item->borderLayer()->isHidden());
}

// A selected row drawn in both appearances: the frame, not the system
// highlight.
TEST(SelectionFrame, RendersAsAFrameInLightAndDark) {
    for (const char* name : {"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua"}) {
        auto back = NSView::create({{0, 0}, {220, 60}});
        // A view has no layer before it asks for one, and the backdrop colour below is set on the
        // layer.
        back->setWantsLayer(true);
        bool dark = std::string(name).find("Dark") != std::string::npos;
        back->layer()->setBackgroundColor(dark ? CGColor{0.15, 0.15, 0.17, 1} : CGColor{0.93, 0.93, 0.94, 1});
        back->setAppearance(NSAppearance::appearanceNamed(name));
        auto row = BaseTableRowView::create({{10, 10}, {200, 40}});
        back->addSubview(row);
        // Set by hand to contrast with the backdrop, so the picture does not depend on the frame's
        // default colour.
        row->borderLayer()->setColor(dark ? NSColor::whiteColor() : NSColor::blackColor());
        row->setSelected(true);
        row->layout();
        auto canvas = zrtest::makeCanvas(220, 60, 2);
        back->displayInContext(*canvas, back->frame());
        auto image = canvas->makeImage();
        ASSERT_TRUE(zrtest::savePNG(image, std::string("base-row-selected-") + (dark ? "dark" : "light")));
        // In pixels at scale 2: (220, 60) is the point (110, 30), the middle of the row placed at
        // (10, 10), and (4, 4) is the point (2, 2) in the margin around it. The red values must
        // differ, so the selected row has to change more than its outline.
        auto inside = zrtest::pixelAt(image, 220, 60), outside = zrtest::pixelAt(image, 4, 4);
        EXPECT_NE(inside.r, outside.r) << name;
    }
}

// Three rows of text that can be edited. Labels are not editable by default, so without
// setEditable a double-click would have nothing to edit.
struct EditableCells : NSTableViewDataSource, NSTableViewDelegate {
    NSInteger numberOfRowsInTableView(NSTableView&) override { return 3; }
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView&, const std::shared_ptr<NSTableColumn>&,
                                                        NSInteger row) override {
        auto field = NSTextField::labelWithString("row " + std::to_string(row));
        field->setEditable(true);
        return field;
    }
};

TEST(BaseTableView, ADoubleClickInACellEditsItAndOtherClicksOnlySelect) {
    auto window = NSWindow::create({{0, 0}, {300, 200}});
    auto table = BaseTableView::create({{0, 0}, {300, 200}});
    auto cells = std::make_shared<EditableCells>();
    auto column = NSTableColumn::create("text");
    column->setWidth(200);
    table->addTableColumn(column);
    table->setDataSource(cells);
    table->setDelegate(std::static_pointer_cast<NSTableViewDelegate>(cells));
    window->contentView()->addSubview(table);
    table->layout();
    // Hands the event straight to the table with a chosen click count, so no first click has to
    // come before a double-click. Events carry window coordinates, hence the conversion.
    auto click = [&](CGPoint inTable, long count) {
        CGPoint p = table->convertPointToView(inTable, nullptr);
        table->mouseDown(NSEvent::mouseEvent(NSEventType::leftMouseDown, p, 0, 0, window, count));
    };
    // In edited, -1 means that no edit may begin; in selected, that no row is selected. The last
    // case tells the two apart: its y lies in row 0, which gets selected, but its x of 280 is
    // beyond the 200-point column, so there is no cell to edit.
    struct Case {
        const char* name;
        CGPoint point;
        long count;
        NSInteger edited, selected;
    } cases[] = {
        {"single click selects only", {20, 30}, 1, -1, 1},
        {"double click edits the cell", {20, 30}, 2, 1, 1},
        {"double click below the rows", {20, 150}, 2, -1, -1},
        {"double click right of the columns", {280, 5}, 2, -1, 0},
    };
    for (const auto& c : cases) {
        // The cases share one table. Moving the focus back to the table and clearing the selection
        // keeps one case from showing up in the next.
        window->makeFirstResponder(table);
        table->deselectAll();
        // The edited row may still be the one from an earlier case, so a click that edits nothing
        // is checked against this value and not against -1.
        auto before = table->editedRow();
        click(c.point, c.count);
        EXPECT_EQ(table->selectedRow(), c.selected) << c.name;
        if (c.edited >= 0) {
            EXPECT_EQ(table->editedRow(), c.edited) << c.name;
            EXPECT_EQ(table->editedColumn(), 0) << c.name;
            // Editing also moves the keyboard focus to the cell's own text field.
            EXPECT_EQ(window->firstResponder(), table->viewAtColumn(0, c.edited, false)) << c.name;
        } else {
            EXPECT_EQ(table->editedRow(), before) << c.name;
        }
    }
}

TEST(BaseTableView, UsesItsOwnHeaderBeforeMacOS26Only) {
    for (const char* version : {"14.5", "26.0"}) {
        // The table is made while the emulated version is in force, because the kind of header is
        // settled by the time create returns.
        zrtest::ScopedMacOSVersion emulated(version);
        auto table = BaseTableView::create();
        bool own = std::dynamic_pointer_cast<BaseTableHeaderView>(table->headerView()) != nullptr;
        EXPECT_EQ(own, std::string(version) == "14.5") << version;
        // Either kind of header must know its table.
        EXPECT_EQ(table->headerView()->tableView(), table);
    }
    EXPECT_EQ(BaseTableHeadView::create()->className(), "BaseTableHeadView");
}

}  // namespace
