/*
 * The flow layout's geometry, the reuse of items, selection by mouse and by code, and scrolling
 * are tested here. CollectionScene joins a collection view to a flow layout and to Source, which
 * supplies counts and sizes and logs selection callbacks. Clicks puts such a scene in a window and
 * sends it mouse events. Tests change the layout or the source first and then reload, after which
 * frames and selection can be read. Cell counts its own constructions, which is how reuse is
 * observed.
 */
#include <gtest/gtest.h>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSScrollView.h"
#include "ViewTesting.h"

using T = NSEventType;

namespace {

class Cell : public NSCollectionViewItem {
public:
    // The count is shared by all tests in the process, so a test that reads it must first set it
    // to 0.
    static inline int made = 0;
    Cell() { ++made; }
    std::vector<bool> selections;
    void setSelected(bool on) override {
        // The base class has to be told as well, because isSelected is read back from it.
        NSCollectionViewItem::setSelected(on);
        selections.push_back(on);
    }
};

// Sections of items of given sizes (none: the layout's item size).
class Source : public NSObject, public NSCollectionViewDataSource, public NSCollectionViewDelegateFlowLayout {
public:
    // One entry for each section; the number of entries is the number of sections.
    std::vector<NSInteger> counts = {3};
    std::map<NSIndexPath, CGSize> sizes;
    // When set, the delegate answers a selection request with an empty set, which refuses every
    // path asked about.
    bool refuseAll = false;
    std::vector<std::string> log;

    NSInteger numberOfSectionsInCollectionView(NSCollectionView&) override {
        return static_cast<NSInteger>(counts.size());
    }
    NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger section) override {
        return counts[static_cast<std::size_t>(section)];
    }
    std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        NSCollectionView& view, const NSIndexPath& path) override {
        return view.makeItemWithIdentifier("cell", path);
    }
    std::shared_ptr<NSView> collectionViewViewForSupplementaryElementOfKind(
        NSCollectionView& view, const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) override {
        return view.makeSupplementaryViewOfKind(kind, "head", path);
    }
    CGSize collectionViewLayoutSizeForItemAtIndexPath(NSCollectionView& view, NSCollectionViewLayout& layout,
                                                      const NSIndexPath& path) override {
        // For a path without a size the interface's own version is called by its qualified name. A
        // plain call would come back to this override and recurse without end.
        auto it = sizes.find(path);
        return it != sizes.end() ? it->second
                                 : NSCollectionViewDelegateFlowLayout::collectionViewLayoutSizeForItemAtIndexPath(view, layout, path);
    }
    NSIndexPathSet collectionViewShouldSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
        return refuseAll ? NSIndexPathSet{} : paths;
    }
    void collectionViewDidSelectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
        for (auto& p : paths) log.push_back("select " + std::to_string(p.section) + "." + std::to_string(p.item));
    }
    void collectionViewDidDeselectItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths) override {
        for (auto& p : paths) log.push_back("deselect " + std::to_string(p.section) + "." + std::to_string(p.item));
    }
};

// The constructor connects the parts but does not reload, so a test can still change spacing,
// insets or counts before the items are placed.
struct CollectionScene {
    std::shared_ptr<NSCollectionView> view;
    std::shared_ptr<NSCollectionViewFlowLayout> flow = NSCollectionViewFlowLayout::create();
    std::shared_ptr<Source> source = std::make_shared<Source>();
    explicit CollectionScene(CGSize size) : view(NSCollectionView::create({{0, 0}, size})) {
        view->setCollectionViewLayout(flow);
        view->registerClassForItemWithIdentifier(NSCollectionView::itemClass<Cell>(), "cell");
        // Only section headers get a class. Footers are left without one, and a test below depends
        // on that.
        view->registerClassForSupplementaryViewOfKind(NSCollectionView::viewClass<NSView>(),
                                                      NSCollectionElementKindSectionHeader, "head");
        view->setDataSource(source);
        view->setDelegate(source);
    }
    // The item is dereferenced unchecked, so the path must name one that the view has already
    // made.
    CGRect frameOf(NSInteger section, NSInteger item) {
        return view->itemAtIndexPath({section, item})->view()->frame();
    }
};

// A row gives the layout's settings and the frames and content size expected from them. For the
// horizontal direction a line is a column, so lineSpacing separates columns and itemSpacing the
// items within one.
struct FlowCase {
    const char* name;
    CGSize area;
    NSCollectionViewScrollDirection direction;
    NSEdgeInsets inset;
    CGFloat lineSpacing, itemSpacing;
    std::vector<NSInteger> counts;
    std::map<NSIndexPath, CGSize> sizes;
    std::vector<CGRect> frames;  // section 0 in order, then section 1
    CGSize content;
};

TEST(NSCollectionViewFlowLayout, PlacesItemsInLinesThatWrapAtTheInsetEdge) {
    using D = NSCollectionViewScrollDirection;
    // Items without a size of their own are 50 x 50. Three need 3 * 50 + 2 * 10 = 170, so a fourth
    // wraps at 170 and at 200. At 200 the wrapped line shares the free 50 between two gaps, giving
    // x = 0, 75 and 150, while the last line keeps the minimum spacing. In the last case 120 - 4 -
    // 8 leaves 108, short of the 110 that two items need, so each gets a column: the second starts
    // at 6 + 50 + 10 = 66, and the content ends at 66 + 50 + 10 = 126.
    const FlowCase cases[] = {
        {"one line", {200, 100}, D::vertical, {}, 10, 10, {3}, {}, {{{0, 0}, {50, 50}}, {{60, 0}, {50, 50}}, {{120, 0}, {50, 50}}}, {200, 50}},
        {"exact fit wraps the fourth",
         {170, 100}, D::vertical, {}, 10, 10, {4}, {},
         {{{0, 0}, {50, 50}}, {{60, 0}, {50, 50}}, {{120, 0}, {50, 50}}, {{0, 60}, {50, 50}}}, {170, 110}},
        {"a wrapped line spreads its room",
         {200, 100}, D::vertical, {}, 10, 10, {4}, {},
         {{{0, 0}, {50, 50}}, {{75, 0}, {50, 50}}, {{150, 0}, {50, 50}}, {{0, 60}, {50, 50}}}, {200, 110}},
        {"insets", {200, 100}, D::vertical, NSEdgeInsetsMake(5, 10, 7, 10), 10, 10, {2}, {},
         {{{10, 5}, {50, 50}}, {{70, 5}, {50, 50}}}, {200, 62}},
        {"items centred across their line",
         {200, 100}, D::vertical, {}, 10, 10, {2}, {{{0, 1}, {50, 30}}},
         {{{0, 0}, {50, 50}}, {{60, 10}, {50, 30}}}, {200, 50}},
        {"an item wider than the line has a line of its own",
         {100, 100}, D::vertical, {}, 4, 10, {2}, {{{0, 0}, {150, 20}}},
         {{{0, 0}, {150, 20}}, {{0, 24}, {50, 50}}}, {100, 74}},
        {"sections follow each other",
         {200, 100}, D::vertical, NSEdgeInsetsMake(5, 0, 5, 0), 10, 10, {1, 1}, {},
         {{{0, 5}, {50, 50}}, {{0, 65}, {50, 50}}}, {200, 120}},
        {"horizontal: columns top down, then to the right",
         {100, 120}, D::horizontal, {}, 10, 10, {3}, {},
         {{{0, 0}, {50, 50}}, {{0, 70}, {50, 50}}, {{60, 0}, {50, 50}}}, {110, 120}},
        {"horizontal insets leave 108 of 120: a column each",
         {100, 120}, D::horizontal, NSEdgeInsetsMake(4, 6, 8, 10), 10, 10, {2}, {},
         {{{6, 4}, {50, 50}}, {{66, 4}, {50, 50}}}, {126, 120}},
    };
    for (const auto& c : cases) {
        CollectionScene s(c.area);
        s.flow->setScrollDirection(c.direction);
        s.flow->setSectionInset(c.inset);
        s.flow->setMinimumLineSpacing(c.lineSpacing);
        s.flow->setMinimumInteritemSpacing(c.itemSpacing);
        s.source->counts = c.counts;
        s.source->sizes = c.sizes;
        s.view->reloadData();
        // Frames are gathered section by section, the order in which the table lists them.
        std::vector<CGRect> frames;
        for (std::size_t sec = 0; sec < c.counts.size(); ++sec)
            for (NSInteger i = 0; i < c.counts[sec]; ++i) frames.push_back(s.frameOf(static_cast<NSInteger>(sec), i));
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(s.flow->collectionViewContentSize(), c.content) << c.name;
        // The layout attributes must agree with the frame the item's view was given.
        EXPECT_EQ(s.view->layoutAttributesForItemAtIndexPath({0, 0})->frame, c.frames.front()) << c.name;
    }
}

TEST(NSCollectionViewFlowLayout, HeadersAndFootersSpanTheLine) {
    CollectionScene s({200, 100});
    // In a vertical layout only the height counts; the width of 0 is replaced by the full 200 of
    // the line.
    s.flow->setHeaderReferenceSize({0, 20});
    s.flow->setFooterReferenceSize({0, 15});
    s.view->reloadData();
    auto header = s.view->supplementaryViewForElementKind(NSCollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (CGRect{{0, 0}, {200, 20}}));
    EXPECT_EQ(s.frameOf(0, 0), (CGRect{{0, 20}, {50, 50}}));
    auto footer = s.flow->layoutAttributesForSupplementaryViewOfKind(NSCollectionElementKindSectionFooter, {0, 0});
    ASSERT_TRUE(footer);
    // The footer follows the header and one line of items: 20 + 50 = 70. Its height of 15 brings
    // the content to 85.
    EXPECT_EQ(footer->frame, (CGRect{{0, 70}, {200, 15}}));
    // The layout reserves the space all the same; it is only the view that is absent.
    EXPECT_EQ(s.view->supplementaryViewForElementKind(NSCollectionElementKindSectionFooter, {0, 0}), nullptr)
        << "no class registered for footers";
    EXPECT_EQ(s.flow->collectionViewContentSize(), (CGSize{200, 85}));
}

TEST(NSCollectionView, AWrapperWithoutItemsShowsOneEmptySection) {
    // It does not override the number of sections, so the interface's default of one applies. With
    // no items in that section, the null returned below is not put on show.
    class Empty : public NSObject, public NSCollectionViewDataSource {
    public:
        NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger) override { return 0; }
        std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(NSCollectionView&,
                                                                                              const NSIndexPath&) override {
            return nullptr;
        }
    };
    auto view = NSCollectionView::create({{0, 0}, {100, 100}});
    auto empty = std::make_shared<Empty>();
    view->setDataSource(empty);
    EXPECT_EQ(view->numberOfSections(), 1);
    EXPECT_EQ(view->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(view->visibleItems().empty());
}

TEST(NSCollectionView, ItemsAreMadeFromTheRegisteredClassAndReused) {
    CollectionScene s({200, 100});
    // The count starts over here, after the scene is built and before the first reload.
    Cell::made = 0;
    s.view->reloadData();
    EXPECT_EQ(Cell::made, 3);
    auto first = s.view->itemAtIndexPath({0, 0});
    EXPECT_EQ(first->collectionView(), s.view);
    EXPECT_EQ(first->view()->superview(), s.view);
    s.view->reloadData();
    EXPECT_EQ(Cell::made, 3) << "a reload reuses the items";
    s.source->counts = {5};
    s.view->reloadData();
    // Three cells come back from the earlier reload and two are new, so the total reaches 5, not
    // 8.
    EXPECT_EQ(Cell::made, 5);
    EXPECT_EQ(s.view->makeItemWithIdentifier("unknown", {0, 0}), nullptr);
    // Registering a null class withdraws the identifier, so nothing more can be made for it. Items
    // already placed stay known to the view, as the last check shows.
    s.view->registerClassForItemWithIdentifier(nullptr, "cell");
    EXPECT_EQ(s.view->makeItemWithIdentifier("cell", {0, 0}), nullptr);
    EXPECT_EQ(s.view->indexPathForItem(s.view->itemAtIndexPath({0, 4})), (NSIndexPath{0, 4}));
}

// A scene inside a window, needed because clicks are delivered through the window. The view is
// selectable and loaded from the start.
struct Clicks {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 100}});
    CollectionScene s{{200, 100}};
    Clicks() {
        window->contentView()->addSubview(s.view);
        s.view->setSelectable(true);
        s.view->reloadData();
    }
    void click(CGPoint inView, NSEventModifierFlags flags = 0) {
        // Callers give points in the view's own coordinates, while mouse events carry window
        // points.
        CGPoint p = s.view->convertPointToView(inView, nullptr);
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseDown, p, flags, 0, window));
        // The release comes at the same point as the press, so the pair counts as a click and not
        // as a drag.
        window->deliverEvent(NSEvent::mouseEvent(T::leftMouseUp, p, flags, 0, window));
    }
};

TEST(NSCollectionView, ClicksSelectAskingAndTellingTheDelegate) {
    Clicks c;
    // The three items start at x 0, 60 and 120, so x = 70 hits item 1.
    c.click({70, 10});
    EXPECT_EQ(c.s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 1}}));
    EXPECT_TRUE(c.s.view->itemAtIndexPath({0, 1})->isSelected());
    c.click({10, 10});
    EXPECT_EQ(c.s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 0}}));
    c.click({100, 90});  // between items
    // The single line ends at y = 50, so the click at y = 90 hit no item, and a plain click on
    // empty space clears the selection.
    EXPECT_TRUE(c.s.view->selectionIndexPaths().empty());
    // When the selection moves, the old item is reported as deselected before the new one is
    // reported as selected.
    EXPECT_EQ(c.s.source->log, (std::vector<std::string>{"select 0.1", "deselect 0.1", "select 0.0", "deselect 0.0"}));
}

TEST(NSCollectionView, ARefusingDelegateOrAnUnselectableViewKeepsTheSelection) {
    Clicks c;
    c.s.source->refuseAll = true;
    c.click({10, 10});
    EXPECT_TRUE(c.s.view->selectionIndexPaths().empty());
    c.s.source->refuseAll = false;
    c.s.view->setSelectable(false);
    c.click({10, 10});
    EXPECT_TRUE(c.s.view->selectionIndexPaths().empty());
    // Neither a refusal nor an unselectable view may lead to a callback about a selection that did
    // not take place.
    EXPECT_TRUE(c.s.source->log.empty());
}

TEST(NSCollectionView, MultipleSelectionTogglesWithCommandAndTheInterfaceAsksNoOne) {
    Clicks c;
    c.s.view->setAllowsMultipleSelection(true);
    c.click({10, 10});
    // With Command held, a click adds an unselected item and takes away a selected one, leaving
    // the others alone.
    c.click({130, 10}, NSEventModifierFlagCommand);
    EXPECT_EQ(c.s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 0}, {0, 2}}));
    c.click({10, 10}, NSEventModifierFlagCommand);
    EXPECT_EQ(c.s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 2}}));
    // The log is emptied so that the check at the end covers only the changes made from code,
    // which must not be reported to the delegate.
    c.s.source->log.clear();
    // Selecting from code adds to what is there, so item 2 stays selected. Item 7 does not exist
    // among the three and is ignored.
    c.s.view->selectItemsAtIndexPaths({{0, 1}, {0, 7}});
    EXPECT_EQ(c.s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 1}, {0, 2}})) << "paths beyond the items are dropped";
    c.s.view->deselectAll();
    EXPECT_TRUE(c.s.source->log.empty());
    EXPECT_FALSE(c.s.view->itemAtIndexPath({0, 1})->isSelected());
}

TEST(NSCollectionView, InAScrollViewItWrapsToTheVisibleWidthAndListsVisibleItems) {
    auto window = NSWindow::create({{0, 0}, {170, 100}});
    auto scroll = NSScrollView::create({{0, 0}, {170, 100}});
    // The view starts with no size of its own; as the document view it has to take its width from
    // the scroll view.
    CollectionScene s({0, 0});
    s.source->counts = {9};
    scroll->setDocumentView(s.view);
    window->contentView()->addSubview(scroll);
    viewtest::pump();
    // The width of 170 fits three items exactly, and three lines need 3 * 50 + 2 * 10 = 170 in
    // height.
    EXPECT_EQ(s.view->frame().size, (CGSize{170, 170})) << "three lines of three";
    // The visible area is 100 high. The lines start at 0, 60 and 120, so the second is partly in
    // view and still counts, while the third is not.
    EXPECT_EQ(s.view->indexPathsForVisibleItems(), (NSIndexPathSet{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}));
    // Scrolling by 70 shows y 70 to 170. The first line ended at 50 and is gone; the second
    // reaches to 110 and remains.
    window->deliverEvent(NSEvent::scrollEvent({50, 50}, 0, -70, true, 0, 0, window));
    EXPECT_EQ(s.view->indexPathsForVisibleItems(), (NSIndexPathSet{{0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}}));
    scroll->setFrameSize({110, 100});
    viewtest::pump();
    // A width of 110 holds 50 + 10 + 50, so nine items take five lines: 5 * 50 + 4 * 10 = 290.
    EXPECT_EQ(s.view->frame().size, (CGSize{110, 290})) << "two to a line now";
    // Item 2 now opens the second line, which shows that the items were placed again and not just
    // the view resized.
    EXPECT_EQ(s.frameOf(0, 2), (CGRect{{0, 60}, {50, 50}}));
}

}  // namespace
