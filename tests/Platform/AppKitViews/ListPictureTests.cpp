/*
 * Draws a table and a collection view inside a window, takes a snapshot and checks single pixels,
 * so the colours on screen are tested and not just the state of the views. Small data sources feed
 * the views, and the tests set up views, data and selection first, then pump, then take the
 * snapshot. An image does not follow later changes, so a new one is taken after each of them.
 * Sample points are worked out by hand from the layout, with y growing upwards from the bottom of
 * the window.
 */
#include <gtest/gtest.h>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSTableView.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using zrtest::pixelAtPoint;

namespace {

class Files : public NSObject, public NSTableViewDataSource, public NSTableViewDelegate {
public:
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Documents", "12 GB"}, {"Music", "4 GB"}, {"Pictures", "31 GB"}, {"Downloads", "2 GB"}};
    NSInteger numberOfRowsInTableView(NSTableView&) override { return static_cast<NSInteger>(rows.size()); }
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView&, const std::shared_ptr<NSTableColumn>& column,
                                                        NSInteger row) override {
        // The row is not range checked: it must be below the count given by
        // numberOfRowsInTableView.
        const auto& r = rows[static_cast<std::size_t>(row)];
        // Only the identifier "name" picks the first half of the pair; any other column gets the
        // second, so row 1 reads Music and 4 GB.
        auto label = NSTextField::labelWithString(column->identifier() == "name" ? r.first : r.second);
        return label;
    }
};

// Blue alone would let white pass, so red must also be low. Green is left open, which allows for
// different shades of blue.
bool isAccent(const zrtest::Pixel& p) { return p.b > 180 && p.r < 120 && p.a > 200; }
bool isWhite(const zrtest::Pixel& p) { return p.r > 245 && p.g > 245 && p.b > 245; }

TEST(ListPictures, ATableWithASelectedRow) {
    auto window = NSWindow::create({{0, 0}, {240, 150}});
    auto scroll = NSScrollView::create({{0, 0}, {240, 150}});
    auto table = NSTableView::create();
    // This local pointer keeps the data source alive until the test ends, whether or not the table
    // holds it.
    auto files = std::make_shared<Files>();
    auto name = NSTableColumn::create("name");
    name->setTitle("Name");
    name->setWidth(140);
    auto size = NSTableColumn::create("size");
    size->setTitle("Size");
    size->setWidth(80);
    table->addTableColumn(name);
    table->addTableColumn(size);
    table->setDataSource(files);
    table->setDelegate(files);
    scroll->setDocumentView(table);
    window->contentView()->addSubview(scroll);
    // The accent colour depends on focus, as the second half of the test shows, so the table must
    // be first responder before the first snapshot.
    window->makeFirstResponder(table);
    table->selectRowIndexes({1}, false);
    viewtest::pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "view-table");
    // The header takes the top 28 points; rows of 26 follow (y up here).
    CGFloat top = 150 - 28;
    // With top at 122 the first row covers y 122 to 96 and the second 96 to 70; the sample at 93
    // is 3 points inside the second.
    EXPECT_TRUE(isAccent(pixelAtPoint(image, 10, top - 26 - 3))) << "the selected second row";
    EXPECT_TRUE(isWhite(pixelAtPoint(image, 10, top - 3))) << "the first row";
    // Four rows of 26 end at 122 - 104 = 18, so y 5 lies below the last one.
    EXPECT_TRUE(isWhite(pixelAtPoint(image, 10, 5))) << "the table fills the area below its rows";

    // Unfocused, the selection turns grey; with no highlight it is gone.
    window->makeFirstResponder(nullptr);
    viewtest::pump();
    auto grey = pixelAtPoint(window->snapshot(), 10, top - 26 - 3);
    EXPECT_FALSE(isAccent(grey));
    // A white row would also fail isAccent; the limit on red proves that some grey is still drawn.
    EXPECT_LT(grey.r, 235);
    table->setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle::none);
    viewtest::pump();
    EXPECT_TRUE(isWhite(pixelAtPoint(window->snapshot(), 10, top - 26 - 3)));
}

// Shows its selection as a layer border, which a pixel test can find.
class Swatch : public NSCollectionViewItem {
public:
    void loadView() override {
        auto view = NSView::create();
        // The border and the background are both set through the layer, so the view must have one.
        view->setWantsLayer(true);
        setView(view);
    }
    void setSelected(bool on) override {
        NSCollectionViewItem::setSelected(on);
        // Width 0 on deselection takes the border away again.
        view()->layer()->setBorderWidth(on ? 4 : 0);
    }
};

class Palette : public NSObject, public NSCollectionViewDataSource {
public:
    std::vector<CGColor> colors = {{0.9, 0.3, 0.3, 1}, {0.3, 0.7, 0.4, 1}, {0.3, 0.5, 0.9, 1},
                                   {0.95, 0.7, 0.2, 1}, {0.6, 0.4, 0.8, 1}};
    NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger) override {
        return static_cast<NSInteger>(colors.size());
    }
    std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        NSCollectionView& view, const NSIndexPath& path) override {
        auto item = view.makeItemWithIdentifier("swatch", path);
        // Only the item number picks the colour; the section is ignored.
        item->view()->layer()->setBackgroundColor(colors[static_cast<std::size_t>(path.item)]);
        // The colour goes on every item, but shows only once setSelected gives the border a width.
        item->view()->layer()->setBorderColor(CGColor{0, 0, 0, 1});
        return item;
    }
};

TEST(ListPictures, ACollectionOfSwatches) {
    auto window = NSWindow::create({{0, 0}, {200, 130}});
    auto view = NSCollectionView::create({{0, 0}, {200, 130}});
    auto flow = NSCollectionViewFlowLayout::create();
    flow->setItemSize({50, 50});
    flow->setSectionInset(NSEdgeInsetsMake(10, 10, 10, 10));
    view->setCollectionViewLayout(flow);
    // The identifier must match the one Palette asks for, and must be registered before items are
    // made.
    view->registerClassForItemWithIdentifier(NSCollectionView::itemClass<Swatch>(), "swatch");
    auto palette = std::make_shared<Palette>();
    view->setDataSource(palette);
    view->setBackgroundColors({NSColor::whiteColor()});
    window->contentView()->addSubview(view);
    view->reloadData();
    view->selectItemsAtIndexPaths({{0, 2}});
    viewtest::pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "view-collection");
    // Three to the first line (spread over 180 points), two below; flipped.
    auto at = [&](CGFloat x, CGFloat yFromTop) { return pixelAtPoint(image, x, 130 - yFromTop); };
    // The insets leave 180 points; three items of 50 leave 30, so two gaps of 15. Items start at x
    // 10, 75 and 140, and x 70 falls in the first gap.
    auto first = at(35, 35), second = at(100, 35), fourth = at(35, 95), between = at(70, 35);
    EXPECT_GT(first.r, 200);
    EXPECT_GT(second.g, 150);
    EXPECT_GT(fourth.r, 200);
    EXPECT_GT(fourth.g, 150);
    EXPECT_TRUE(isWhite(between));
    auto border = at(141, 35);  // inside the selected swatch's left edge
    // A black border sums to about 0, while the blue fill would give about 433.
    EXPECT_LT(border.r + border.g + border.b, 60);
}

}  // namespace
