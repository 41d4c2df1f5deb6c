/*
 * Dragging items within a collection view is tested from the mouse press to the accepted or
 * refused drop. DragScene puts a collection view in a window and feeds it mouse events; DragSource
 * is both data source and delegate, answers from its public fields and logs the questions it is
 * asked. Tests set those fields, press, drag and release, then compare the log with the expected
 * order of calls. The same view is source and destination, so one log covers both sides.
 */
#include <gtest/gtest.h>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSDragging.h"
#include "ViewTesting.h"

using T = NSEventType;

namespace {

const NSPasteboardType kSwatch = "com.example.swatch";

std::string text(const NSIndexPath& p) { return std::to_string(p.section) + "." + std::to_string(p.item); }

// Five 50 x 50 items in a 200 x 200 flipped view: a line of three spread
// over the width (x 0, 75, 150) and a line of two (x 0, 60; y 60), answering
// the drag questions as told.
class DragSource : public NSObject, public NSCollectionViewDataSource, public NSCollectionViewDelegate {
public:
    NSInteger count = 5;
    bool canDrag = true;
    // Item numbers listed here get no pasteboard writer, so they cannot be carried along.
    std::set<NSInteger> withoutWriter;
    NSDragOperation answer = NSDragOperationMove;
    // When set, this replaces the proposed drop position during validation.
    std::optional<NSIndexPath> redirect;
    bool accept = true;
    std::vector<std::string> log;

    NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger) override { return count; }
    std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        NSCollectionView& view, const NSIndexPath& path) override {
        return view.makeItemWithIdentifier("cell", path);
    }
    bool collectionViewCanDragItemsAtIndexPaths(NSCollectionView&, const NSIndexPathSet& paths,
                                                const std::shared_ptr<NSEvent>& event) override {
        std::string all;
        for (auto& p : paths) all += " " + text(p);
        // The suffix records that the event handed over is the original mouse press and not the
        // later drag movement that started the session.
        log.push_back("can drag" + all + (event && event->type() == T::leftMouseDown ? " (press)" : ""));
        return canDrag;
    }
    std::shared_ptr<NSPasteboardWriting> collectionViewPasteboardWriterForItemAtIndexPath(
        NSCollectionView&, const NSIndexPath& path) override {
        if (withoutWriter.count(path.item)) return nullptr;
        auto item = std::make_shared<NSPasteboardItem>();
        item->setStringForType("swatch " + text(path), kSwatch);
        return item;
    }
    NSDragOperation collectionViewValidateDrop(NSCollectionView&, const std::shared_ptr<NSDraggingInfo>&,
                                               NSIndexPath& path, NSCollectionViewDropOperation& op) override {
        // The proposal is logged before any redirect, so the log shows what the view suggested.
        // The path and operation are references, and the values written below are what the view
        // goes on to use.
        log.push_back(std::string("validate ") + text(path) + (op == NSCollectionViewDropOperation::on ? " on" : " before"));
        if (redirect) {
            path = *redirect;
            op = NSCollectionViewDropOperation::before;
        }
        return answer;
    }
    bool collectionViewAcceptDrop(NSCollectionView&, const std::shared_ptr<NSDraggingInfo>& info, const NSIndexPath& path,
                                  NSCollectionViewDropOperation op) override {
        std::string carried;
        // The string is dereferenced unchecked, so each item on the pasteboard must carry the
        // swatch type, as the writers above make sure.
        for (auto& item : info->draggingPasteboard()->pasteboardItems()) carried += " [" + *item->stringForType(kSwatch) + "]";
        log.push_back(std::string("accept ") + text(path) + (op == NSCollectionViewDropOperation::on ? " on" : " before") +
                      carried);
        return accept;
    }
};

struct DragScene {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {200, 200}});
    std::shared_ptr<NSCollectionView> view = NSCollectionView::create({{0, 0}, {200, 200}});
    std::shared_ptr<NSCollectionViewFlowLayout> flow = NSCollectionViewFlowLayout::create();
    std::shared_ptr<DragSource> source = std::make_shared<DragSource>();
    // The layout, the item class and the data source have to be in place before reloadData, which
    // asks the source for items made from the registered class. Displaying the window then settles
    // the item frames that the mouse points refer to.
    DragScene() {
        flow->setItemSize({50, 50});
        flow->setMinimumInteritemSpacing(10);
        flow->setMinimumLineSpacing(10);
        view->setCollectionViewLayout(flow);
        view->registerClassForItemWithIdentifier(NSCollectionView::itemClass<NSCollectionViewItem>(), "cell");
        view->setDataSource(source);
        view->setDelegate(source);
        view->registerForDraggedTypes({kSwatch});
        window->setContentView(view);
        view->reloadData();
        window->displayIfNeeded();
    }
    // Window points of a flipped view's point.
    CGPoint at(CGPoint p) const { return view->convertPointToView(p, nullptr); }
    // Events go straight to the window, so a test can look at the session and the log after each
    // step.
    void press(CGPoint p) { window->deliverEvent(viewtest::mouse(T::leftMouseDown, at(p), window)); }
    void drag(CGPoint p) { window->deliverEvent(viewtest::mouse(T::leftMouseDragged, at(p), window)); }
    void release(CGPoint p) { window->deliverEvent(viewtest::mouse(T::leftMouseUp, at(p), window)); }
};

TEST(CollectionViewDragging, AnItemDraggedOntoAnotherIsProposedOnItAndDropped) {
    DragScene s;
    s.press({25, 25});
    s.drag({27, 25});  // under the threshold: no drag yet
    EXPECT_TRUE(s.source->log.empty());
    // This is about 21 points from the press and still on item 0, so the session starts and the
    // first proposal is the item itself.
    s.drag({40, 40});
    EXPECT_TRUE(s.view->draggingSession());
    // Item 4 covers 60 to 110 in both directions, so this point is inside it.
    s.drag({100, 100});  // item 4 of the second line
    s.release({100, 100});
    // The second validation of 0.4 belongs to the release: the destination is asked once more
    // before it accepts.
    std::vector<std::string> want = {"can drag 0.0 (press)", "validate 0.0 on", "validate 0.4 on", "validate 0.4 on",
                                     "accept 0.4 on [swatch 0.0]"};
    EXPECT_EQ(s.source->log, want);
    EXPECT_FALSE(s.view->draggingSession());
    // The dragged data goes to the drag pasteboard and leaves the general one untouched.
    EXPECT_EQ(NSPasteboard::pasteboardWithName(NSPasteboardNameDrag)->stringForType(kSwatch), "swatch 0.0");
    EXPECT_FALSE(NSPasteboard::generalPasteboard()->stringForType(kSwatch));
}

TEST(CollectionViewDragging, GapsProposeTheNextItemOrTheEnd) {
    DragScene s;
    // Item 1 covers x 75 to 125, so x = 60 falls in the gap before it and x = 140 in the gap
    // before item 2. At y = 55 the point is between the lines, whose edges are 50 and 60, and item
    // 3 opens the next one. Path item 5 equals the item count and means the end.
    struct Case {
        CGPoint point;
        NSIndexPath path;
        NSCollectionViewDropOperation op;
    } cases[] = {
        {{25, 25}, {0, 0}, NSCollectionViewDropOperation::on},
        {{60, 25}, {0, 1}, NSCollectionViewDropOperation::before},   // between 0 and 1
        {{140, 25}, {0, 2}, NSCollectionViewDropOperation::before},  // between 1 and 2
        {{150, 100}, {0, 5}, NSCollectionViewDropOperation::before}, // after the last line's last
        {{25, 55}, {0, 3}, NSCollectionViewDropOperation::before},   // between the lines
        {{190, 150}, {0, 5}, NSCollectionViewDropOperation::before}, // past everything
    };
    for (const auto& c : cases) {
        auto [path, op] = s.view->proposedDropAtPoint(c.point);
        EXPECT_EQ(path, c.path) << c.point.x << "," << c.point.y;
        EXPECT_EQ(op, c.op) << c.point.x << "," << c.point.y;
    }
    // With no items the end is position 0.
    s.source->count = 0;
    s.view->reloadData();
    EXPECT_EQ(s.view->proposedDropAtPoint({10, 10}).first, (NSIndexPath{0, 0}));
}

TEST(CollectionViewDragging, TheSelectionHoldingThePressedItemTravelsTogether) {
    DragScene s;
    s.view->setSelectable(true);
    s.view->setAllowsMultipleSelection(true);
    s.view->selectItemsAtIndexPaths({{0, 1}, {0, 2}});
    s.source->withoutWriter = {2};  // an item without a writer stays behind
    // The press lands on item 1, which is part of the selection, so the whole selection is offered
    // for dragging.
    s.press({85, 25});
    s.drag({85, 85});
    s.release({85, 85});
    ASSERT_FALSE(s.source->log.empty());
    // The delegate is asked about both items. Item 2 drops out later, when it turns out to have no
    // writer, and so is missing from what is accepted.
    EXPECT_EQ(s.source->log.front(), "can drag 0.1 0.2 (press)");
    EXPECT_EQ(s.source->log.back(), "accept 0.4 on [swatch 0.1]");
    // A press that turns into a drag leaves the selection as it was.
    EXPECT_EQ(s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 1}, {0, 2}}));

    // Without a drag, the release makes the pressed item the selection.
    s.press({85, 25});
    s.release({85, 25});
    EXPECT_EQ(s.view->selectionIndexPaths(), (NSIndexPathSet{{0, 1}}));
}

TEST(CollectionViewDragging, RefusalsEndTheDragWithoutADrop) {
    // In the first three cases no session begins. In the last two the drag does begin, and it is
    // the destination that turns it down.
    struct Case {
        const char* name;
        std::function<void(DragScene&)> setUp;
        bool sessionStarts;
    } cases[] = {
        {"the delegate refuses the drag", [](DragScene& s) { s.source->canDrag = false; }, false},
        {"no item has a writer", [](DragScene& s) { s.source->withoutWriter = {0}; }, false},
        {"the press was not on an item", [](DragScene& s) { s.source->count = 0, s.view->reloadData(); }, false},
        {"the destination takes no drops", [](DragScene& s) { s.source->answer = NSDragOperationNone; }, true},
        {"the view takes no such type", [](DragScene& s) { s.view->unregisterDraggedTypes(); }, true},
    };
    for (const auto& c : cases) {
        DragScene s;
        // The change is made after the scene is built, so a case that alters the item count has to
        // reload the view itself.
        c.setUp(s);
        s.press({25, 25});
        s.drag({60, 100});
        EXPECT_EQ(bool(s.view->draggingSession()), c.sessionStarts) << c.name;
        s.release({100, 100});
        // rfind with position 0 matches at the start only, so a result of 0 would mean an accept
        // entry.
        for (const auto& line : s.source->log) EXPECT_NE(line.rfind("accept", 0), 0u) << c.name << ": " << line;
        EXPECT_FALSE(s.view->pendingDrop()) << c.name;
    }
}

TEST(CollectionViewDragging, TheDelegateMayMoveTheDropAndLeavingForgetsIt) {
    DragScene s;
    // The pointer will be over item 4, but the delegate moves the drop to before item 2, and both
    // the pending drop and the accept call must carry that position.
    s.source->redirect = NSIndexPath{0, 2};
    s.press({25, 25});
    s.drag({100, 100});
    ASSERT_TRUE(s.view->pendingDrop());
    EXPECT_EQ(s.view->pendingDrop()->first, (NSIndexPath{0, 2}));
    EXPECT_EQ(s.view->pendingDrop()->second, NSCollectionViewDropOperation::before);
    s.release({100, 100});
    EXPECT_EQ(s.source->log.back(), "accept 0.2 before [swatch 0.0]");

    // A destination left before the release hears that and drops nothing.
    DragScene t;
    // The collection is moved into the lower half of a plain view, so that the window has room
    // outside it. Window points with y above 100 then miss the collection.
    auto outside = std::make_shared<NSView>(CGRect{{0, 0}, {200, 200}});
    t.view->removeFromSuperview();
    t.view->setFrame({{0, 0}, {200, 100}});
    outside->addSubview(t.view);
    t.window->setContentView(outside);
    t.window->displayIfNeeded();
    t.press({25, 25});
    t.drag({40, 40});
    EXPECT_TRUE(t.view->pendingDrop());
    // The point is given in window coordinates directly, since it does not belong to the
    // collection view.
    t.window->deliverEvent(viewtest::mouse(T::leftMouseDragged, {100, 150}, t.window));  // above the collection
    EXPECT_FALSE(t.view->pendingDrop());
    t.window->deliverEvent(viewtest::mouse(T::leftMouseUp, {100, 150}, t.window));
    // The release happens outside, so the last log entry must not be an accept.
    EXPECT_NE(t.source->log.back().rfind("accept", 0), 0u);
}

}  // namespace
