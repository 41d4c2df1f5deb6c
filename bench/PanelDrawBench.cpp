// Drawing a panel-sized layer tree (450 x 600 points, about 60 layers with
// rounded corners, gradients, text and two images) into an ARGB surface.
// Last line: "panel draw ms: X.XX", the mean time of one full draw.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CATextLayer.h"

namespace {

// The usage ring of a tile: track and arc, drawn by the layer's delegate.
struct RingDrawer : CALayerDelegate {
    // Share of the full circle that the arc covers: 0.6 is 216 degrees.
    double progress = 0.6;
    void drawLayerInContext(CALayer& layer, CGContext& ctx) override {
        CGRect b = layer.bounds();
        // The radius is reduced by half the line width so that the stroke stays inside the layer.
        // A side of 80 gives 37.5, and the outer edge of the 5-point line then lies at 40.
        CGFloat side = std::min(b.size.width, b.size.height), line = 5, r = (side - line) / 2;
        CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
        // Width, cap and colour are set on the context that the rest of the tree also draws into,
        // so they are restored at the end.
        ctx.saveGState();
        ctx.setLineWidth(line);
        ctx.setLineCap(CGLineCap::round);
        ctx.setStrokeColor({1, 1, 1, 0.1});
        ctx.strokeEllipse(CGRectMake(c.x - r, c.y - r, 2 * r, 2 * r));
        ctx.setStrokeColor({100 / 255.0, 227 / 255.0, 1, 1});
        // Runs clockwise from the top: at 0.6 it goes from 90 degrees to 90 - 216 = -126.
        ctx.addArc(c, r, M_PI / 2, M_PI / 2 - progress * 2 * M_PI, true);
        ctx.strokePath();
        ctx.restoreGState();
    }
};

// Draws a disc with a margin of 4 pixels on each side, so size must be above 8. At 48 the disc is
// 40 wide.
CGImageRef icon(int size) {
    auto ctx = CGBitmapContextCreate(nullptr, static_cast<std::size_t>(size), static_cast<std::size_t>(size), 8, 0,
                                     CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    ctx->setFillColor({0.2, 0.6, 1, 1});
    ctx->fillEllipse(CGRectMake(4, 4, size - 8, size - 8));
    return ctx->makeImage();
}

struct Panel {
    std::shared_ptr<CALayer> root = CALayer::layer();
    std::shared_ptr<RingDrawer> ring = std::make_shared<RingDrawer>();
    // Starts at 1 for the root. The total is 1 + 9 * 6 + 2 = 57; the nine mask layers are attached
    // with setMask and are not counted.
    int layers = 1;

    // Attaches and counts in one step. A sublayer attached without it would be drawn but missing
    // from the printed count.
    std::shared_ptr<CALayer> add(const std::shared_ptr<CALayer>& parent, const std::shared_ptr<CALayer>& child) {
        parent->addSublayer(child);
        ++layers;
        return child;
    }

    Panel() {
        root->setFrame(CGRectMake(0, 0, 450, 600));
        root->setBackgroundColor(CGColor{0.12, 0.12, 0.13, 0.95});
        root->setCornerRadius(16);
        const CGColor white{1, 1, 1, 0.3};
        // Scales the alpha of white, which is 0.3, so faint(0.1) has alpha 0.03.
        auto faint = [&](double k) { return CGColorCreateCopyWithAlpha(white, white.alpha * k); };
        for (int i = 0; i < 9; ++i) {
            // Integer division gives the row and the remainder the column. Columns start at x 10,
            // 156.7 and 303.4, rows at y 400, 210 and 20, so the first row has the highest y.
            CGFloat x = 10 + (i % 3) * 146.7, y = 600 - 10 - (i / 3 + 1) * 190.0;
            auto card = CALayer::layer();
            card->setFrame(CGRectMake(x, y, 136.7, 180));
            card->setCornerRadius(20);
            card->setCornerCurve(kCACornerCurveContinuous);
            // The gradient below has square corners of its own; this clips it to the card's
            // rounded shape.
            card->setMasksToBounds(true);
            card->setBackgroundColor(CGColor{1, 1, 1, 0.06});
            add(root, card);

            auto fill = CAGradientLayer::layer();
            fill->setFrame(card->bounds());
            fill->setType(kCAGradientLayerRadial);
            fill->setColors({CGColor{1, 1, 1, 0}, faint(0.01), faint(0.1)});
            // One location for each colour, in the same order. The glow is clear at the centre and
            // reaches alpha 0.03 at the corner.
            fill->setLocations(std::vector<CGFloat>{0, 0.5, 1});
            fill->setStartPoint({0.5, 0.5});
            fill->setEndPoint({1, 1});
            add(card, fill);

            auto border = CAGradientLayer::layer();
            border->setFrame(card->bounds());
            border->setColors({white, faint(0.1)});
            border->setStartPoint({0, 0});
            border->setEndPoint({1, 0});
            // Used as a mask, this layer lets the gradient show only where it is opaque itself. It
            // has a border and no background, so what remains is an outline 0.7 points wide.
            auto shape = CALayer::layer();
            shape->setFrame(card->bounds());
            shape->setBorderWidth(0.7);
            shape->setCornerRadius(20);
            shape->setCornerCurve(kCACornerCurveContinuous);
            border->setMask(shape);
            add(card, border);

            auto title = CATextLayer::layer();
            title->setFrame(CGRectMake(12, 148, 112, 18));
            // Even tiles get Latin text only, odd ones mix Chinese and Latin, so both kinds of
            // text are drawn in each pass.
            title->setString(i % 2 ? "内存 RAM" : "CPU (8 Cores)");
            title->setFontSize(12);
            add(card, title);

            auto value = CATextLayer::layer();
            value->setFrame(CGRectMake(12, 12, 112, 16));
            value->setString("75% · 12.3 GB / 16 GB");
            value->setFontSize(10);
            value->setForegroundColor(CGColor{1, 1, 1, 0.55});
            value->setTruncationMode(kCATruncationEnd);
            add(card, value);

            auto ringLayer = CALayer::layer();
            ringLayer->setFrame(CGRectMake(28, 40, 80, 80));
            // One drawer serves all nine rings. The panel's own pointer keeps it alive for as long
            // as the layers may call it.
            ringLayer->setDelegate(ring);
            add(card, ringLayer);
        }
        // Added last, so the icons lie above the cards. They cover y 2 to 26, while the bottom
        // cards begin at y 20.
        for (int i = 0; i < 2; ++i) {
            auto image = CALayer::layer();
            image->setFrame(CGRectMake(20 + i * 380, 2, 24, 24));
            // 48 pixels at scale 2 are 24 points, the size of the frame, so the image needs no
            // resizing.
            image->setContents(icon(48), 2);
            image->setContentsGravity(kCAGravityResizeAspect);
            add(root, image);
        }
    }

    void draw(const std::shared_ptr<CGContext>& ctx) {
        // The root's background has alpha 0.95, so without clearing, each draw would blend with
        // the one before.
        ctx->clear(CGRectMake(0, 0, 450, 600));
        root->renderInContext(*ctx);
    }
};

std::shared_ptr<CGContext> canvas() {
    return CGBitmapContextCreate(nullptr, 450, 600, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
}

void BM_PanelDraw(benchmark::State& state) {
    Panel panel;
    auto ctx = canvas();
    for (auto _ : state) {
        panel.draw(ctx);
        benchmark::DoNotOptimize(ctx->surface());
    }
    state.counters["layers"] = panel.layers;
}
BENCHMARK(BM_PanelDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Panel panel;
    auto ctx = canvas();
    panel.draw(ctx);  // warm the font caches
    // Written only when the variable is set, and before the clocks start, so it does not add to
    // the result.
    if (const char* png = std::getenv("ZR_PANEL_PNG")) ctx->makeImage()->writePNG(png);
    // CPU time of this thread: the machine is shared, and wall time would
    // count the time other processes hold the cores.
    auto cpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds both become milliseconds: 2 s and 500000000 ns give 2500.
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    constexpr int runs = 200;
    auto wallStart = std::chrono::steady_clock::now();
    // Read after the wall clock here and before it at the end, so the wall time encloses the CPU
    // time. Work done on other threads would show only in the wall figure.
    double start = cpuMs();
    for (int i = 0; i < runs; ++i) panel.draw(ctx);
    double ms = (cpuMs() - start) / runs;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count() / runs;
    std::printf("layers: %d\n", panel.layers);
    std::printf("panel draw wall ms: %.2f\n", wall);
    std::printf("panel draw ms: %.2f\n", ms);
    return 0;
}
