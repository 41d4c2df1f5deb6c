// A panel-sized view tree (450 x 600 points, nine tiles, about 150 views:
// layer-backed rounded tiles, text, rings, bars and buttons) laid out,
// hit-tested and drawn by its window's display pass.
// Last line: "panel view draw ms: X.XX", the mean time of one full pass.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSWindow.h"

namespace {

// Builds a window full of tiles and times a whole pass over it. Panel's constructor makes the
// window, a root view and nine Tile views, and each Tile creates its children once and places them
// in layout(). A pass marks the whole tree as needing layout, hit-tests it and then calls
// display() on the window. Root, tiles, rows and texts derive from this type and so measure y
// downwards from the top, while Ring and Bar keep the default upward direction.
struct Flipped : NSView {
    using NSView::NSView;
    bool isFlipped() const override { return true; }
};

// One line of text, as a tile's labels show.
struct Text : Flipped {
    Text(std::string s, CGFloat size) : text(std::move(s)) { attributes.font = NSFont::systemFontOfSize(size); }
    void drawRect(CGRect) override {
        // Looked up at each draw because the label colour depends on the current appearance; the
        // font is set once in the constructor.
        attributes.foregroundColor = NSColor::labelColor();
        drawAtPoint(text, {0, 0}, attributes);
    }
    std::string text;
    NSStringAttributes attributes;
};

// A usage ring.
struct Ring : NSView {
    void drawRect(CGRect) override {
        CGContext& ctx = *NSGraphicsContext::currentContext()->CGContext();
        CGRect b = bounds();
        // The 3 points leave room for half the line width. A 70-point view gives radius 32, and
        // the stroke reaches 34.5 of the 35 available.
        CGFloat r = std::min(b.size.width, b.size.height) / 2 - 3;
        CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
        ctx.setLineWidth(5);
        ctx.setStrokeColor({1, 1, 1, 0.1});
        ctx.strokeEllipse({{c.x - r, c.y - r}, {2 * r, 2 * r}});
        ctx.setStrokeColor({0.4, 0.9, 1, 1});
        // Drops any path left in the context, which would otherwise be stroked together with the
        // arc.
        ctx.beginPath();
        // Covers 60 percent clockwise from the top, from 90 to -126 degrees. This view is not
        // flipped, so pi/2 points up.
        ctx.addArc(c, r, M_PI / 2, M_PI / 2 - 0.6 * 2 * M_PI, true);
        ctx.strokePath();
    }
};

struct Bar : NSView {
    void drawRect(CGRect) override {
        NSColor::systemGreenColor()->setFill();
        NSGraphicsContext::currentContext()->CGContext()->fill({{0, 0}, {bounds().size.width * 0.7, bounds().size.height}});
    }
};

// A tile: its children are placed by layout() from its size.
struct Tile : Flipped {
    Tile() {
        // Has to come first: the view has no layer to configure until it asks for one.
        setWantsLayer(true);
        layer()->setBackgroundColor(CGColor{1, 1, 1, 0.06});
        layer()->setCornerRadius(20);
        layer()->setCornerCurve(kCACornerCurveContinuous);
        layer()->setMasksToBounds(true);
        title = std::make_shared<Text>("CPU (8 Cores)", 12);
        ring = std::make_shared<Ring>();
        more = NSButton::buttonWithTitle(">", nullptr, nullptr);
        more->setBordered(false);
        addSubview(title);
        addSubview(ring);
        addSubview(more);
        // With four rows of three views each, a tile holds 16 views including itself, so the panel
        // has 9 * 16 + 1 = 145, plus any subviews the buttons have of their own.
        for (int i = 0; i < 4; ++i) {
            auto row = std::make_shared<Flipped>();
            auto label = std::make_shared<Text>("Used 12.3 GB", 10);
            auto bar = std::make_shared<Bar>();
            // The label goes in before the bar, because layout() finds them by position as
            // subviews 0 and 1.
            row->addSubview(label);
            row->addSubview(bar);
            rows.push_back(row);
            addSubview(row);
        }
    }
    // Derives the horizontal positions from the width alone and uses fixed vertical ones. At width
    // 136.7 the title is 96.7 wide and the ring starts at x 33.35, which centres it.
    void layout() override {
        CGFloat w = bounds().size.width;
        title->setFrame({{12, 10}, {w - 40, 16}});
        more->setFrame({{w - 26, 8}, {18, 18}});
        ring->setFrame({{w / 2 - 35, 32}, {70, 70}});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Rows start at y 108, 125, 142 and 159. The last ends at 174, inside the tile's
            // height of 180.
            rows[i]->setFrame({{12, 108 + 17.0 * static_cast<CGFloat>(i)}, {w - 24, 15}});
            auto& sub = rows[i]->subviews();
            sub[0]->setFrame({{0, 0}, {70, 15}});
            // The bar takes what the label leaves, 38.7 points at width 136.7. A tile narrower
            // than 98 would make this width negative.
            sub[1]->setFrame({{74, 5}, {w - 24 - 74, 5}});
        }
    }
    std::shared_ptr<Text> title;
    std::shared_ptr<Ring> ring;
    std::shared_ptr<NSButton> more;
    std::vector<std::shared_ptr<NSView>> rows;
};

struct Panel {
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {450, 600}});
    int views = 0;
    Panel() {
        window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
        auto root = std::make_shared<Flipped>(CGRect{{0, 0}, {450, 600}});
        root->setWantsLayer(true);
        root->layer()->setBackgroundColor(CGColor{0.12, 0.12, 0.13, 0.95});
        root->layer()->setCornerRadius(16);
        for (int i = 0; i < 9; ++i) {
            auto tile = std::make_shared<Tile>();
            // Tiles start at x 10, 156.7 and 303.4 and at y 10, 200 and 390, so the first row is
            // at the top of the flipped root.
            tile->setFrame({{10 + (i % 3) * 146.7, 10 + (i / 3) * 190.0}, {136.7, 180}});
            root->addSubview(tile);
        }
        window->setContentView(root);
        // A std::function, since the lambda has to call itself by name; it captures itself by
        // reference and is used only within this constructor. The root is counted too.
        std::function<void(const std::shared_ptr<NSView>&)> count = [&](const auto& v) {
            ++views;
            for (auto& s : v->subviews()) count(s);
        };
        count(root);
    }
    // Everything laid out again, twenty points hit-tested, everything drawn.
    void pass() {
        std::function<void(const std::shared_ptr<NSView>&)> mark = [&](const auto& v) {
            // Set on each view in the tree, so that no pass can skip layout because the frames
            // have not changed since the last one.
            v->setNeedsLayout(true);
            for (auto& s : v->subviews()) mark(s);
        };
        mark(window->contentView());
        // The points run diagonally from (5, 7) to (385, 558), all within the 450 x 600 root. The
        // results are otherwise unused, so DoNotOptimize keeps the calls from being removed.
        for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(window->contentView()->hitTest({20.0 * i + 5, 29.0 * i + 7}));
        window->display();
    }
};

void BM_PanelViewDraw(benchmark::State& state) {
    // Built outside the loop, so creating the views is not part of the measured time.
    Panel panel;
    for (auto _ : state) panel.pass();
    state.counters["views"] = panel.views;
}
BENCHMARK(BM_PanelViewDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Panel panel;
    panel.pass();  // warm the font caches
    // Taken after the first pass, when the tree has been displayed, and before the clocks start.
    if (const char* png = std::getenv("ZR_PANEL_PNG")) panel.window->snapshot()->writePNG(png);
    // CPU time of this thread: the machine is shared.
    auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    constexpr int runs = 200;
    auto wallStart = std::chrono::steady_clock::now();
    double start = cpuMs();
    for (int i = 0; i < runs; ++i) panel.pass();
    // CPU time of this thread only, averaged over 200 passes. The wall figure below also includes
    // waiting and work on other threads.
    double ms = (cpuMs() - start) / runs;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count() / runs;
    std::printf("views: %d\n", panel.views);
    std::printf("panel view draw wall ms: %.2f\n", wall);
    std::printf("panel view draw ms: %.2f\n", ms);
    return 0;
}
