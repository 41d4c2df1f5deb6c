// The wrapper's set-up, its closures and their defaults, selection and
// dragging through the closures, and the clip view's scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSEvent.h"
#include "AppKit/NSNib.h"
#include "AppKit/NSWindow.h"
#include "Foundation/NSRunLoop.h"
#include "ZrCollectionView/ZrCollectionView.h"

namespace {

using T = NSEventType;
// The writers store their string under this type and the tests read it back under the same one.
const NSPasteboardType kTile = "com.example.tile";

// Writes a path as section and item, so section 1, item 2 becomes "1.2".
std::string text(const NSIndexPath& p) { return std::to_string(p.section) + "." + std::to_string(p.item); }
// Joins the paths with single spaces in the set's own order, for example "0.2 0.4"; an empty set
// gives an empty string.
std::string text(const NSIndexPathSet& paths) {
    std::string all;
    for (const auto& p : paths) all += (all.empty() ? "" : " ") + text(p);
    return all;
}

// A layout that is not a flow layout, with a document 1000 points wide
// and high.
class PlainLayout : public NSCollectionViewLayout {
public:
    // Larger than the windows used here in both directions, so there is room to scroll sideways as
    // well as down.
    CGSize collectionViewContentSize() const override { return {1000, 1000}; }
};

TEST(ZrCollectionView, SetUpOwnsScrollClipAndCollectionViews) {
    auto wrapper = ZrCollectionView::create({{0, 0}, {300, 200}});
    auto scroll = wrapper->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->superview(), wrapper);
    EXPECT_EQ(wrapper->subviews().size(), 1u);
    EXPECT_EQ(scroll->contentView()->className(), "ZrCollectionClipView");
    // The scroll handler depends on these notifications; without them no scrolling would be
    // reported.
    EXPECT_TRUE(scroll->contentView()->postsBoundsChangedNotifications());
    EXPECT_EQ(scroll->documentView(), wrapper->collectionView());
    EXPECT_EQ(scroll->borderType(), NSBorderType::noBorder);
    NSEdgeInsets insets = scroll->contentInsets();
    EXPECT_EQ(insets.top + insets.left + insets.bottom + insets.right, 0);
    EXPECT_FALSE(scroll->drawsBackground());
    EXPECT_EQ(scroll->scrollerStyle(), NSScrollerStyle::overlay);
    // 18 is width-sizable (2) plus height-sizable (16), so the scroll view follows the wrapper in
    // both directions.
    EXPECT_EQ(scroll->autoresizingMask(), 18u);

    auto cv = wrapper->collectionView();
    // The wrapper is its own collection view's data source and delegate. The casts matter because
    // a base class part can lie at another address than the whole object.
    EXPECT_EQ(cv->dataSource().get(), static_cast<NSCollectionViewDataSource*>(wrapper.get()));
    EXPECT_EQ(cv->delegate().get(), static_cast<NSCollectionViewDelegate*>(wrapper.get()));
    EXPECT_TRUE(cv->isSelectable());
    EXPECT_FALSE(cv->allowsMultipleSelection());
    EXPECT_TRUE(cv->allowsEmptySelection());
    ASSERT_EQ(cv->backgroundColors().size(), 1u);
    // The one background colour is fully transparent, matching the scroll view that draws no
    // background either.
    EXPECT_EQ(cv->backgroundColors()[0]->CGColor().alpha, 0);

    // Layout gives the scroll view the wrapper's bounds.
    wrapper->setFrameSize({320, 240});
    // Runs the pending layout directly, since this wrapper is in no window that would do it.
    wrapper->layoutSubtreeIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(scroll->frame(), CGRect({0, 0}, {320, 240})));
}

TEST(ZrCollectionView, TheLayoutInitialiserSetsTheLayout) {
    auto flow = NSCollectionViewFlowLayout::create();
    auto wrapper = ZrCollectionView::create(flow);
    EXPECT_EQ(wrapper->collectionView()->collectionViewLayout(), flow);
    // This form takes no frame, so the wrapper starts empty and the caller has to size it.
    EXPECT_TRUE(CGRectEqualToRect(wrapper->frame(), CGRectZero));
    EXPECT_EQ(wrapper->subviews().size(), 1u);
}

TEST(ZrCollectionView, WithoutClosuresEveryQuestionGetsItsDefault) {
    auto wrapper = ZrCollectionView::create({{0, 0}, {300, 200}});
    auto& cv = *wrapper->collectionView();
    // One section with no items, so a wrapper without closures is a valid but empty collection.
    EXPECT_EQ(cv.numberOfSections(), 1);
    EXPECT_EQ(cv.numberOfItemsInSection(0), 0);

    // Asks for item 3 although the section reports none: the answer is a plain new item and
    // doesn't depend on the reported counts.
    auto item = wrapper->collectionViewItemForRepresentedObjectAtIndexPath(cv, {0, 3});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->className(), "NSCollectionViewItem");
    // A supplementary view is never null by default either; a plain view stands in for it.
    auto header = wrapper->collectionViewViewForSupplementaryElementOfKind(cv, NSCollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->className(), "NSView");

    // By default the proposal comes back unchanged, so every selection and deselection is allowed.
    NSIndexPathSet proposed{{0, 1}, {0, 2}};
    EXPECT_EQ(wrapper->collectionViewShouldSelectItemsAtIndexPaths(cv, proposed), proposed);
    EXPECT_EQ(wrapper->collectionViewShouldDeselectItemsAtIndexPaths(cv, proposed), proposed);
    // With no closure to call, these notifications must simply pass without effect.
    wrapper->collectionViewDidSelectItemsAtIndexPaths(cv, proposed);
    wrapper->collectionViewDidDeselectItemsAtIndexPaths(cv, proposed);
    // Dragging is allowed by default, but without a pasteboard writer no drag session comes about.
    EXPECT_TRUE(wrapper->collectionViewCanDragItemsAtIndexPaths(cv, proposed, nullptr));
    EXPECT_EQ(wrapper->collectionViewPasteboardWriterForItemAtIndexPath(cv, {0, 1}), nullptr);
    // Path and operation are passed by reference and a closure may change them. The default
    // refuses the drop and must leave the path as it was.
    NSIndexPath path{0, 1};
    auto op = NSCollectionViewDropOperation::on;
    EXPECT_EQ(wrapper->collectionViewValidateDrop(cv, nullptr, path, op), NSDragOperationNone);
    EXPECT_EQ(path, (NSIndexPath{0, 1}));
    EXPECT_FALSE(wrapper->collectionViewAcceptDrop(cv, nullptr, path, op));

    // Layout answers: the flow layout's own settings, zero for other layouts.
    auto flow = NSCollectionViewFlowLayout::create();
    flow->setItemSize({70, 30});
    flow->setSectionInset({1, 2, 3, 4});
    flow->setMinimumLineSpacing(6);
    flow->setMinimumInteritemSpacing(7);
    flow->setHeaderReferenceSize({0, 25});
    flow->setFooterReferenceSize({0, 15});
    EXPECT_EQ(wrapper->collectionViewLayoutSizeForItemAtIndexPath(cv, *flow, {0, 0}).width, 70);
    EXPECT_EQ(wrapper->collectionViewLayoutInsetForSectionAtIndex(cv, *flow, 0).left, 2);
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, *flow, 0), 6);
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, *flow, 0), 7);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForHeaderInSection(cv, *flow, 0).height, 25);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForFooterInSection(cv, *flow, 0).height, 15);
    // Has none of the flow layout's settings to fall back on, so each size, inset and spacing is
    // 0.
    PlainLayout plain;
    EXPECT_EQ(wrapper->collectionViewLayoutSizeForItemAtIndexPath(cv, plain, {0, 0}).width, 0);
    EXPECT_EQ(wrapper->collectionViewLayoutInsetForSectionAtIndex(cv, plain, 0).left, 0);
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, plain, 0), 0);
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, plain, 0), 0);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForHeaderInSection(cv, plain, 0).height, 0);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForFooterInSection(cv, plain, 0).height, 0);
}

TEST(ZrCollectionView, ClosuresAnswerAndAreReadAtEachQuestion) {
    auto wrapper = ZrCollectionView::create({{0, 0}, {300, 200}});
    auto& cv = *wrapper->collectionView();
    std::vector<std::string> log;
    auto custom = std::make_shared<NSCollectionViewItem>();
    auto footer = NSView::create({{0, 0}, {5, 5}});
    wrapper->setNumberOfSectionsHandler([](NSCollectionView&) { return NSInteger{3}; });
    // Twice the section number, so section 2 has 4 items; this shows that the section reaches the
    // closure.
    wrapper->setNumberOfItemsHandler([](NSCollectionView&, NSInteger section) { return section * 2; });
    wrapper->setItemHandler([custom](NSCollectionView&, const NSIndexPath&) { return custom; });
    // Gives a view for footers only. The null for headers is there to exercise the wrapper's own
    // fallback.
    wrapper->setSupplementaryViewHandler(
        [footer](NSCollectionView&, const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath&) {
            return kind == NSCollectionElementKindSectionFooter ? footer : nullptr;
        });
    // Keeps the even items only, so a proposal of items 1, 2 and 4 is cut down to 2 and 4.
    wrapper->setShouldSelectHandler([](NSCollectionView&, const NSIndexPathSet& paths) {
        NSIndexPathSet even;
        for (auto& p : paths)
            if (p.item % 2 == 0) even.insert(p);
        return even;
    });
    wrapper->setSelectHandler([&log](NSCollectionView&, const NSIndexPathSet& p) { log.push_back("select " + text(p)); });
    // An empty answer refuses each proposed deselection.
    wrapper->setShouldDeselectHandler([](NSCollectionView&, const NSIndexPathSet&) { return NSIndexPathSet{}; });
    wrapper->setDeselectHandler([&log](NSCollectionView&, const NSIndexPathSet& p) { log.push_back("deselect " + text(p)); });
    // Allows a drag of exactly one item, so the answer depends on the set that is passed.
    wrapper->setCanDragHandler([](NSCollectionView&, const NSIndexPathSet& p, const std::shared_ptr<NSEvent>&) {
        return p.size() == 1;
    });
    wrapper->setPasteboardWriterForItemHandler([](NSCollectionView&, const NSIndexPath& p) {
        auto item = std::make_shared<NSPasteboardItem>();
        item->setStringForType("tile " + text(p), kTile);
        return item;
    });
    // Overwrites both reference arguments whatever was proposed. The caller sees item 1 "on" turn
    // into item 9 "before".
    wrapper->setValidateDropHandler([](NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&, NSIndexPath& path,
                                       NSCollectionViewDropOperation& op) {
        path = {0, 9};
        op = NSCollectionViewDropOperation::before;
        return NSDragOperationMove;
    });
    // Accepts only item 9, the target that validation substituted, so the changed path is accepted
    // and the original one refused.
    wrapper->setAcceptDropHandler(
        [](NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&, const NSIndexPath& p, NSCollectionViewDropOperation) {
            return p.item == 9;
        });
    // Width is 10 plus the item number, so item 5 gets 15.
    wrapper->setItemSizeHandler([](NSCollectionView&, const NSIndexPath& p) {
        return CGSize{10.0 + static_cast<CGFloat>(p.item), 20};
    });
    // The section number becomes the top inset, so section 4 gets 4.
    wrapper->setSectionInsetHandler([](NSCollectionView&, NSInteger s) {
        return NSEdgeInsets{static_cast<CGFloat>(s), 0, 0, 0};
    });
    wrapper->setLineSpacingHandler([](NSCollectionView&, NSInteger) { return CGFloat{11}; });
    wrapper->setItemSpacingHandler([](NSCollectionView&, NSInteger) { return CGFloat{12}; });
    wrapper->setHeaderSizeHandler([](NSCollectionView&, NSInteger) { return CGSize{0, 31}; });
    wrapper->setFooterSizeHandler([](NSCollectionView&, NSInteger) { return CGSize{0, 32}; });

    EXPECT_EQ(wrapper->numberOfSectionsInCollectionView(cv), 3);
    EXPECT_EQ(wrapper->collectionViewNumberOfItemsInSection(cv, 2), 4);
    EXPECT_EQ(wrapper->collectionViewItemForRepresentedObjectAtIndexPath(cv, {0, 0}), custom);
    EXPECT_EQ(wrapper->collectionViewViewForSupplementaryElementOfKind(cv, NSCollectionElementKindSectionFooter, {0, 0}),
              footer);
    // A closure that gives none still yields a view.
    auto header = wrapper->collectionViewViewForSupplementaryElementOfKind(cv, NSCollectionElementKindSectionHeader, {0, 0});
    ASSERT_TRUE(header);
    EXPECT_NE(header, footer);
    EXPECT_EQ(text(wrapper->collectionViewShouldSelectItemsAtIndexPaths(cv, {{0, 1}, {0, 2}, {0, 4}})), "0.2 0.4");
    EXPECT_TRUE(wrapper->collectionViewShouldDeselectItemsAtIndexPaths(cv, {{0, 1}}).empty());
    wrapper->collectionViewDidSelectItemsAtIndexPaths(cv, {{0, 2}});
    wrapper->collectionViewDidDeselectItemsAtIndexPaths(cv, {{0, 3}});
    EXPECT_EQ(log, (std::vector<std::string>{"select 0.2", "deselect 0.3"}));
    EXPECT_TRUE(wrapper->collectionViewCanDragItemsAtIndexPaths(cv, {{0, 1}}, nullptr));
    EXPECT_FALSE(wrapper->collectionViewCanDragItemsAtIndexPaths(cv, {{0, 1}, {0, 2}}, nullptr));
    auto writer = wrapper->collectionViewPasteboardWriterForItemAtIndexPath(cv, {1, 2});
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->pasteboardPropertyListForType(kTile), "tile 1.2");
    NSIndexPath path{0, 1};
    auto op = NSCollectionViewDropOperation::on;
    // Passes the same variables that the next checks and the accept call read, so the changes made
    // by the closure carry on from one step to the other.
    EXPECT_EQ(wrapper->collectionViewValidateDrop(cv, nullptr, path, op), NSDragOperationMove);
    EXPECT_EQ(path, (NSIndexPath{0, 9}));
    EXPECT_EQ(op, NSCollectionViewDropOperation::before);
    EXPECT_TRUE(wrapper->collectionViewAcceptDrop(cv, nullptr, path, op));
    EXPECT_FALSE(wrapper->collectionViewAcceptDrop(cv, nullptr, {0, 1}, op));
    auto flow = NSCollectionViewFlowLayout::create();
    EXPECT_EQ(wrapper->collectionViewLayoutSizeForItemAtIndexPath(cv, *flow, {0, 5}).width, 15);
    EXPECT_EQ(wrapper->collectionViewLayoutInsetForSectionAtIndex(cv, *flow, 4).top, 4);
    // The closure's value takes precedence over the flow layout's own setting.
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, *flow, 0), 11);
    EXPECT_EQ(wrapper->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, *flow, 0), 12);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForHeaderInSection(cv, *flow, 0).height, 31);
    EXPECT_EQ(wrapper->collectionViewLayoutReferenceSizeForFooterInSection(cv, *flow, 0).height, 32);

    // Replaced and cleared closures take effect at the next question.
    wrapper->setNumberOfSectionsHandler([](NSCollectionView&) { return NSInteger{5}; });
    EXPECT_EQ(wrapper->numberOfSectionsInCollectionView(cv), 5);
    // Clearing a closure brings back the default, here one section, without rebuilding the
    // wrapper.
    wrapper->setNumberOfSectionsHandler(nullptr);
    EXPECT_EQ(wrapper->numberOfSectionsInCollectionView(cv), 1);
}

// A wrapper of 200 x 150 in a window over `count` items (60 x 40 unless
// told) from a registered class, under a flow layout.
struct Scene {
    // With the defaults, three items fill a line exactly: 3 x 60 + 2 x 10 = 200. Item 1 covers x
    // from 70 to 130, and the second line covers y from 50 to 90, so the point 100, 70 lies in
    // item 4.
    explicit Scene(NSInteger count = 6, NSCollectionViewScrollDirection direction = NSCollectionViewScrollDirection::vertical,
                   CGSize itemSize = {60, 40}) {
        flow->setItemSize(itemSize);
        flow->setMinimumInteritemSpacing(10);
        flow->setMinimumLineSpacing(10);
        flow->setScrollDirection(direction);
        wrapper = ZrCollectionView::create(flow);
        wrapper->setFrame({{0, 0}, {200, 150}});
        // The item closure below asks for the identifier "cell", so the class has to be registered
        // before the data is loaded.
        wrapper->registerItemClass(NSCollectionView::itemClass<NSCollectionViewItem>(), "cell");
        wrapper->setNumberOfItemsHandler([count](NSCollectionView&, NSInteger) { return count; });
        wrapper->setItemHandler([](NSCollectionView& cv, const NSIndexPath& p) { return cv.makeItemWithIdentifier("cell", p); });
        window->setContentView(wrapper);
        wrapper->reloadData();
        // Lays the items out before the constructor returns, so tests can click at item positions
        // straight away.
        window->displayIfNeeded();
    }
    // Window points of a point in the collection view.
    CGPoint at(CGPoint p) const { return wrapper->collectionView()->convertPointToView(p, nullptr); }
    // Goes through the window, so the event reaches a view in the way a real click would and isn't
    // handed to the collection view directly.
    void send(T type, CGPoint p) { window->deliverEvent(NSEvent::mouseEvent(type, at(p), 0, 0, window)); }
    void click(CGPoint p) {
        send(T::leftMouseDown, p);
        send(T::leftMouseUp, p);
    }
    std::shared_ptr<NSClipView> clip() const { return wrapper->scrollView()->contentView(); }

    // The window and the layout are created by these initialisers before the constructor body
    // runs, which uses both; the wrapper is filled in by the body.
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 150}});
    std::shared_ptr<NSCollectionViewFlowLayout> flow = NSCollectionViewFlowLayout::create();
    std::shared_ptr<ZrCollectionView> wrapper;
};

TEST(ZrCollectionView, ItemsComeFromTheClosuresAndRegisteredClasses) {
    Scene s(5);
    auto& cv = *s.wrapper->collectionView();
    EXPECT_EQ(cv.numberOfItemsInSection(0), 5);
    auto item = cv.itemAtIndexPath({0, 4});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identifier(), "cell");
    // Five items take two lines that end at y = 90, within the height of 150, so all of them are
    // visible.
    EXPECT_EQ(cv.visibleItems().size(), 5u);
}

TEST(ZrCollectionView, NibRegistrationsMakeItemsAndViewsFromTheInterfaceFile) {
    Scene s(2);
    int built = 0;
    // Each build returns a view and an item together. An item registration has to pick the item
    // from them and a supplementary registration the view.
    auto nib = NSNib::create([&built] {
        ++built;
        return std::vector<std::shared_ptr<NSObject>>{NSView::create(), std::make_shared<NSCollectionViewItem>()};
    });
    s.wrapper->registerItemNib(nib, "fromNib");
    s.wrapper->registerSupplementaryNib(nib, NSCollectionElementKindSectionHeader, "head");
    auto& cv = *s.wrapper->collectionView();
    auto first = cv.makeItemWithIdentifier("fromNib", {0, 0});
    auto second = cv.makeItemWithIdentifier("fromNib", {0, 1});
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Two requests under one identifier give two objects; the first, still in use, must not be
    // handed out again.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->identifier(), "fromNib");
    auto view = cv.makeSupplementaryViewOfKind(NSCollectionElementKindSectionHeader, "head", {0, 0});
    ASSERT_TRUE(view);
    // Two items and one header were made, and each one built the interface anew: 2 + 1 = 3.
    EXPECT_EQ(built, 3);
    // A null nib unregisters.
    s.wrapper->registerItemNib(nullptr, "fromNib");
    EXPECT_EQ(cv.makeItemWithIdentifier("fromNib", {0, 0}), nullptr);
}

TEST(ZrCollectionView, AnEmptyShouldSelectAnswerPreventsEverySelection) {
    Scene s(6);
    std::vector<std::string> log;
    s.wrapper->setSelectHandler([&log](NSCollectionView&, const NSIndexPathSet& p) { log.push_back("select " + text(p)); });
    s.wrapper->setDeselectHandler([&log](NSCollectionView&, const NSIndexPathSet& p) { log.push_back("deselect " + text(p)); });

    s.click({30, 20});  // item 0
    EXPECT_EQ(text(s.wrapper->collectionView()->selectionIndexPaths()), "0.0");
    s.click({100, 20});  // item 1: single selection moves
    EXPECT_EQ(text(s.wrapper->collectionView()->selectionIndexPaths()), "0.1");
    // When the single selection moves, the old item is reported as deselected before the new one
    // is reported as selected.
    EXPECT_EQ(log, (std::vector<std::string>{"select 0.0", "deselect 0.0", "select 0.1"}));

    // Set only after item 1 was selected, so the clicks that follow have a selection they must not
    // replace.
    s.wrapper->setShouldSelectHandler([](NSCollectionView&, const NSIndexPathSet&) { return NSIndexPathSet{}; });
    log.clear();
    // The centres of items 0, 3 and 4.
    for (CGPoint p : {CGPoint{30, 20}, CGPoint{30, 70}, CGPoint{100, 70}}) s.click(p);
    EXPECT_EQ(text(s.wrapper->collectionView()->selectionIndexPaths()), "0.1");
    // Looks for "select" at the very start of a line only, so "deselect" lines don't match and are
    // allowed.
    for (const auto& line : log) EXPECT_EQ(line.rfind("select", 0), std::string::npos) << line;
}

TEST(ZrCollectionView, DraggingAnItemGoesThroughTheDragClosures) {
    Scene s(6);
    std::vector<std::string> log;
    s.wrapper->registerForDraggedTypes({kTile});
    // The types are passed on to the collection view, which receives the drops; the wrapper itself
    // registers none.
    EXPECT_EQ(s.wrapper->collectionView()->registeredDraggedTypes(), (std::vector<NSPasteboardType>{kTile}));
    EXPECT_TRUE(s.wrapper->registeredDraggedTypes().empty());
    s.wrapper->setCanDragHandler([&log](NSCollectionView&, const NSIndexPathSet& p, const std::shared_ptr<NSEvent>&) {
        log.push_back("can drag " + text(p));
        return true;
    });
    s.wrapper->setPasteboardWriterForItemHandler([](NSCollectionView&, const NSIndexPath& p) {
        auto item = std::make_shared<NSPasteboardItem>();
        item->setStringForType("tile " + text(p), kTile);
        return item;
    });
    s.wrapper->setValidateDropHandler([&log](NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&, NSIndexPath& path,
                                             NSCollectionViewDropOperation& op) {
        // Logs the proposal before changing it, so the log shows what the collection view
        // suggested.
        log.push_back("validate " + text(path) + (op == NSCollectionViewDropOperation::on ? " on" : " before"));
        op = NSCollectionViewDropOperation::before;
        return NSDragOperationMove;
    });
    s.wrapper->setAcceptDropHandler([&log](NSCollectionView&, const std::shared_ptr<NSDraggingInfo>& info,
                                           const NSIndexPath& p, NSCollectionViewDropOperation op) {
        // Reads the string back from the drag's pasteboard, which links the drop to the item the
        // writer was asked for. A missing string would show as "?".
        auto carried = info->draggingPasteboard()->pasteboardItems().front()->stringForType(kTile);
        log.push_back("accept " + text(p) + (op == NSCollectionViewDropOperation::on ? " on " : " before ") +
                      carried.value_or("?"));
        return true;
    });
    s.send(T::leftMouseDown, {30, 20});
    // Moving 10 points each way is enough to begin the drag, as the next check confirms.
    s.send(T::leftMouseDragged, {40, 30});
    ASSERT_TRUE(s.wrapper->collectionView()->draggingSession());
    s.send(T::leftMouseDragged, {100, 70});  // item 4
    s.send(T::leftMouseUp, {100, 70});
    // The number of validate calls isn't fixed, so only the first, the last and the last but one
    // entry are compared.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "can drag 0.0");
    // The drop arrives as "before", the operation set by the validating closure, while the last
    // proposal logged still says "on".
    EXPECT_EQ(log.back(), "accept 0.4 before tile 0.0");
    EXPECT_EQ(log[log.size() - 2], "validate 0.4 on");
}

TEST(ZrCollectionView, ARefusedDragStartsNoSession) {
    Scene s(6);
    s.wrapper->registerForDraggedTypes({kTile});
    s.wrapper->setCanDragHandler([](NSCollectionView&, const NSIndexPathSet&, const std::shared_ptr<NSEvent>&) { return false; });
    // A writer is supplied on purpose, so the refusal by the can-drag closure is the only thing
    // left to prevent the session.
    s.wrapper->setPasteboardWriterForItemHandler([](NSCollectionView&, const NSIndexPath&) {
        return std::make_shared<NSPasteboardItem>();
    });
    s.send(T::leftMouseDown, {30, 20});
    // Farther than the move that begins a drag in the test above, so distance isn't the reason
    // that no session starts.
    s.send(T::leftMouseDragged, {60, 60});
    EXPECT_FALSE(s.wrapper->collectionView()->draggingSession());
    s.send(T::leftMouseUp, {60, 60});

    // Nor does one without pasteboard writers (the default).
    Scene t(6);
    t.send(T::leftMouseDown, {30, 20});
    t.send(T::leftMouseDragged, {60, 60});
    EXPECT_FALSE(t.wrapper->collectionView()->draggingSession());
    t.send(T::leftMouseUp, {60, 60});
}

TEST(ZrCollectionView, EachBoundsChangeCallsTheScrollHandlerOnce) {
    // Both ways of creating the wrapper must set up the observation of the clip view, and must do
    // it only once.
    for (bool byLayout : {false, true}) {
        auto flow = NSCollectionViewFlowLayout::create();
        auto wrapper = byLayout ? ZrCollectionView::create(flow) : ZrCollectionView::create({{0, 0}, {200, 100}});
        // The form with a frame is given no layout, so it has to be set before the items can be
        // laid out.
        if (!byLayout) wrapper->collectionView()->setCollectionViewLayout(flow);
        wrapper->setFrame({{0, 0}, {200, 100}});
        // Forty items make the document taller than the 100-point clip view, leaving room for the
        // scrolling below.
        wrapper->setNumberOfItemsHandler([](NSCollectionView&, NSInteger) { return NSInteger{40}; });
        wrapper->reloadData();
        wrapper->layoutSubtreeIfNeeded();
        int calls = 0;
        NSScrollView* seenScroll = nullptr;
        NSCollectionView* seenCollection = nullptr;
        // Set after the layout has run, so changes of bounds during set-up aren't counted.
        wrapper->setScrollHandler([&](NSScrollView& scroll, NSCollectionView& cv) {
            ++calls;
            seenScroll = &scroll;
            seenCollection = &cv;
        });
        auto clip = wrapper->scrollView()->contentView();
        clip->scrollToPoint({0, 30});
        EXPECT_EQ(calls, 1) << byLayout;
        clip->scrollToPoint({0, 80});
        EXPECT_EQ(calls, 2) << byLayout;
        // The handler must be given the wrapper's own views, not just be called.
        EXPECT_EQ(seenScroll, wrapper->scrollView().get());
        EXPECT_EQ(seenCollection, wrapper->collectionView().get());
        // Another clip view's bounds are none of its business.
        auto other = NSClipView::create({{0, 0}, {10, 10}});
        other->setBoundsOrigin({0, 5});
        EXPECT_EQ(calls, 2) << byLayout;
        // Without the closure nothing happens.
        wrapper->setScrollHandler(nullptr);
        clip->scrollToPoint({0, 0});
        EXPECT_EQ(calls, 2);
    }
}

TEST(ZrCollectionView, ADestroyedWrapperNoLongerObservesItsClipView) {
    std::shared_ptr<NSClipView> clip;
    int calls = 0;
    {
        auto wrapper = ZrCollectionView::create({{0, 0}, {100, 100}});
        wrapper->setScrollHandler([&calls](NSScrollView&, NSCollectionView&) { ++calls; });
        // Keeps the clip view alive past the wrapper, so its bounds can still change afterwards.
        clip = wrapper->scrollView()->contentView();
    }
    // If the observation had outlived the wrapper, this change would call into a destroyed object.
    clip->setBoundsOrigin({0, 10});
    EXPECT_EQ(calls, 0);
}

// Wheel events over the collection view, with the document one line of 20
// items of 60 wide (1390 points) in a 200-point-wide clip view.
struct Wheel {
    // Deltas of the wheel event, in points when precise is true and otherwise in lines. The last
    // two fields are the clip view's x origin before the event and the one expected after it.
    CGFloat dx, dy;
    bool precise;
    CGFloat startX, endX;
};

TEST(ZrCollectionClipView, HorizontalFlowLayoutsTurnTheWheelSideways) {
    // The end is the start minus the chosen delta, times 20 for lines, kept within 0 and 1390 -
    // 200 = 1190. So -5 lines from 100 give 200, and -100 lines from 1100 would reach 3100 but
    // stop at 1190.
    const Wheel cases[] = {
        {0, -1, false, 0, 20},       // a line down moves the content 20 to the left
        {0, 1, false, 100, 80},      // a line up moves it back
        {-3, 1, true, 0, 3},         // trackpad: the larger delta, 1 point a point
        {2, -2, false, 100, 140},    // equal magnitudes take the vertical delta
        {-5, -1, false, 100, 200},   // the larger horizontal delta, in lines
        {0, 1, false, 0, 0},         // not past the start
        {0, -100, false, 1100, 1190},  // nor past the end
    };
    for (const auto& c : cases) {
        // At a height of 120 only one item fits into the 150 points, so each column holds one: 20
        // x 60 + 19 x 10 = 1390.
        Scene s(20, NSCollectionViewScrollDirection::horizontal, {60, 120});
        auto clip = s.clip();
        ASSERT_GT(s.wrapper->collectionView()->frame().size.width, 1300);
        // Moves to the start position before the observer below exists, so only the wheel event
        // can be counted.
        clip->setBoundsOrigin({c.startX, 0});
        int live = 0;
        std::shared_ptr<NSObject> seen;
        // The empty object accepts any sender, which lets the test check the sender itself.
        // Without a queue the block runs during posting, so its results are ready once the event
        // has been delivered.
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NSScrollViewDidLiveScrollNotification, Any(), nullptr, [&](const NSNotificationPtr& note) {
                ++live;
                seen = note->object().asObject();
            });
        // Through the window: the collection view passes the wheel on to
        // its clip view.
        s.window->deliverEvent(NSEvent::scrollEvent({100, 75}, c.dx, c.dy, c.precise, 0, 0, s.window));
        // The block refers to variables of this round, so it has to go before the next round
        // begins.
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        EXPECT_EQ(clip->bounds().origin.x, c.endX) << c.dx << "," << c.dy << " from " << c.startX;
        EXPECT_EQ(clip->bounds().origin.y, 0);
        // Expected in each case, also when the content is already at its start and doesn't move.
        EXPECT_EQ(live, 1);
        EXPECT_EQ(seen, s.wrapper->scrollView());
    }
}

TEST(ZrCollectionClipView, OtherLayoutsScrollTheUsualWay) {
    // A vertical flow layout: a line down scrolls the document up by the
    // scroll view's line, x stays.
    Scene s(20, NSCollectionViewScrollDirection::vertical);
    auto clip = s.clip();
    // Read from the scroll view, so the expectation follows its setting.
    CGFloat line = s.wrapper->scrollView()->lineScroll();
    s.window->deliverEvent(NSEvent::scrollEvent(s.at({30, 20}), 0, -1, false, 0, 0, s.window));
    EXPECT_EQ(clip->bounds().origin.x, 0);
    EXPECT_EQ(clip->bounds().origin.y, line);
    // A precise delta counts in points, so the origin moves on by 1 and not by another line. The
    // point is converted again because the document has moved since the first event.
    s.window->deliverEvent(NSEvent::scrollEvent(s.at({30, 20}), 0, -1, true, 0, 0, s.window));
    EXPECT_EQ(clip->bounds().origin.y, line + 1);

    // A layout that is not a flow layout: the same, whatever the direction.
    auto wrapper = ZrCollectionView::create(std::make_shared<PlainLayout>());
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    wrapper->setFrame({{0, 0}, {100, 100}});
    window->setContentView(wrapper);
    window->displayIfNeeded();
    auto plainClip = wrapper->scrollView()->contentView();
    // The document takes the layout's width and is far wider than the window. It could therefore
    // scroll sideways, which gives the check for x = 0 its meaning.
    ASSERT_EQ(wrapper->collectionView()->frame().size.width, 1000);
    // Sent straight to the clip view, without passing through the window and the collection view.
    plainClip->scrollWheel(NSEvent::scrollEvent({50, 50}, 0, -2, true, 0, 0, window));
    EXPECT_EQ(plainClip->bounds().origin.x, 0);
    EXPECT_EQ(plainClip->bounds().origin.y, 2);
}

}  // namespace
