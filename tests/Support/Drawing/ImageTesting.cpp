#include "Support/Drawing/ImageTesting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

namespace zrtest {

std::shared_ptr<CGContext> makeCanvas(int width, int height, double scale) {
    auto w = static_cast<std::size_t>(std::lround(width * scale)), h = static_cast<std::size_t>(std::lround(height * scale));
    auto ctx = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    if (ctx) ctx->scaleBy(scale, scale);
    return ctx;
}

CGImageRef renderLayer(CALayer& layer, int width, int height, double scale) {
    auto ctx = makeCanvas(width, height, scale);
    if (!ctx) return nullptr;
    layer.renderInContext(*ctx);
    return ctx->makeImage();
}

bool savePNG(const CGImageRef& image, const std::string& name) {
    const char* dir = std::getenv("ZR_DRAW_PNG_DIR");
    if (!dir || !*dir) return true;
    return image && image->writePNG(std::string(dir) + "/draw-" + name + ".png");
}

Pixel pixelAt(const CGImageRef& image, int x, int y) {
    if (!image || x < 0 || y < 0) return {};
    std::uint32_t v = image->pixel(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    int a = static_cast<int>(v >> 24);
    if (a == 0) return {};
    auto un = [a](std::uint32_t c) { return static_cast<int>(std::lround(static_cast<double>(c & 255) * 255.0 / a)); };
    return {un(v >> 16), un(v >> 8), un(v), a};
}

Pixel pixelAtPoint(const CGImageRef& image, double x, double y, double scale) {
    if (!image) return {};
    int px = static_cast<int>(std::floor(x * scale));
    int py = static_cast<int>(image->height()) - 1 - static_cast<int>(std::floor(y * scale));
    return pixelAt(image, px, py);
}

ImageDifference compareImages(const CGImageRef& a, const CGImageRef& b, int tolerance) {
    ImageDifference d;
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) return d;
    d.sameSize = true;
    std::size_t off = 0, total = a->width() * a->height();
    for (std::size_t y = 0; y < a->height(); ++y)
        for (std::size_t x = 0; x < a->width(); ++x) {
            std::uint32_t p = a->pixel(x, y), q = b->pixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255)));
            d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
            if (worst > tolerance) ++off;
        }
    d.differingFraction = total ? static_cast<double>(off) / static_cast<double>(total) : 0;
    return d;
}

bool imagesMatch(const CGImageRef& a, const CGImageRef& b, int tolerance, double maxFraction) {
    auto d = compareImages(a, b, tolerance);
    return d.sameSize && d.differingFraction <= maxFraction;
}

}  // namespace zrtest

// Fontconfig keeps a few blocks of its configuration until the process ends
// and never frees them; that is the library's, not a leak of ours.
// GTK keeps its accessibility bridge, and WebKit what its own allocator
// holds for the process (the script engine, the process pool), until the
// process ends. The tests run without an accessibility bus (NO_AT_BRIDGE,
// set for every test), but a run started by hand may still load the
// bridge; its D-Bus handlers keep the messages they answer with on the
// bridge's own lists, which it never empties before the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:gtk_init_check\n"
           "leak:atk_bridge_adaptor_init\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n";
}
