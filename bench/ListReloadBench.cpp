// Reloading lists whose rows and items all keep their views: a two-column
// table of 500 label rows in a scroll view, and a flow layout of 500 items.
// Last lines: "table reload 500 rows ms: X.XX" and
// "collection reload 500 items ms: X.XX", the mean time of one reload.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "AppKit/NSCollectionView.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSTableView.h"
#include "AppKit/NSTextField.h"

namespace {

// Measures reloadData() on a table and on a collection view, first under the benchmark library and
// then with a plain timer in main. Rows and Items supply the content and both report this count,
// so neither list can differ in length from the other. Each scene struct builds its view, connects
// the data source and places the view in a scroll view. It also does one reload in its
// constructor, so the timed reloads start from a list that has already been loaded once.
constexpr NSInteger kCount = 500;

struct Rows : NSObject, NSTableViewDataSource, NSTableViewDelegate {
    NSInteger numberOfRowsInTableView(NSTableView&) override { return kCount; }
    // Asks the table for a view to reuse under "cell" and makes a label only when it gets null.
    // The cast is unchecked, so nothing but an NSTextField may carry that identifier in this
    // table.
    std::shared_ptr<NSView> tableViewViewForTableColumn(NSTableView& table, const std::shared_ptr<NSTableColumn>& column,
                                                        NSInteger row) override {
        auto label = std::static_pointer_cast<NSTextField>(table.makeViewWithIdentifier("cell"));
        if (!label) {
            label = NSTextField::labelWithString("");
            // Must be the same string as in the lookup above, since the table finds reusable views
            // by identifier.
            label->setIdentifier("cell");
        }
        // Set for new and reused labels alike, because a reused one still holds the text of its
        // earlier cell. Column "size" at row 7 gives "size7".
        label->setStringValue(column->identifier() + std::to_string(row));
        return label;
    }
};

struct Items : NSObject, NSCollectionViewDataSource {
    NSInteger collectionViewNumberOfItemsInSection(NSCollectionView&, NSInteger) override { return kCount; }
    std::shared_ptr<NSCollectionViewItem> collectionViewItemForRepresentedObjectAtIndexPath(
        NSCollectionView& view, const NSIndexPath& path) override {
        return view.makeItemWithIdentifier("item", path);
    }
};

struct TableScene {
    std::shared_ptr<NSScrollView> scroll = NSScrollView::create({{0, 0}, {300, 400}});
    std::shared_ptr<NSTableView> table = NSTableView::create();
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    TableScene() {
        // Two columns of 500 rows make 1000 cells, and the ids also become the start of each
        // label's text.
        for (const char* id : {"name", "size"}) table->addTableColumn(NSTableColumn::create(id));
        table->setDataSource(rows);
        table->setDelegate(rows);
        scroll->setDocumentView(table);
        table->reloadData();
    }
};

struct CollectionScene {
    std::shared_ptr<NSScrollView> scroll = NSScrollView::create({{0, 0}, {300, 400}});
    std::shared_ptr<NSCollectionView> view = NSCollectionView::create();
    std::shared_ptr<Items> items = std::make_shared<Items>();
    CollectionScene() {
        view->setCollectionViewLayout(NSCollectionViewFlowLayout::create());
        // The class has to be registered under "item" before the first reload, as Items asks for
        // its items by that name.
        view->registerClassForItemWithIdentifier(NSCollectionView::itemClass<NSCollectionViewItem>(), "item");
        view->setDataSource(items);
        scroll->setDocumentView(view);
        view->reloadData();
    }
};

void BM_TableReload(benchmark::State& state) {
    TableScene scene;
    for (auto _ : state) scene.table->reloadData();
}
BENCHMARK(BM_TableReload)->Unit(benchmark::kMillisecond);

void BM_CollectionReload(benchmark::State& state) {
    CollectionScene scene;
    for (auto _ : state) scene.view->reloadData();
}
BENCHMARK(BM_CollectionReload)->Unit(benchmark::kMillisecond);

// Reads the clock once before and once after 20 runs and divides the total, so 50 ms in all gives
// 2.5. Fractional milliseconds survive because the duration is held as a double.
double meanMs(const std::function<void()>& run) {
    constexpr int kRuns = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) run();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kRuns;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // New scenes, apart from those the benchmarks built and destroyed. Their setup and first
    // reload happen here, before meanMs starts its clock.
    TableScene table;
    CollectionScene collection;
    std::printf("table reload %ld rows ms: %.2f\n", kCount, meanMs([&] { table.table->reloadData(); }));
    std::printf("collection reload %ld items ms: %.2f\n", kCount, meanMs([&] { collection.view->reloadData(); }));
}
