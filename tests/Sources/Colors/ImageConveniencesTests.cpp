/*
 * Draws small images in code, sends them through the zr image and image view helpers, and checks
 * single pixels, sizes and view properties of the results. drawnImage makes a source from a
 * drawing closure, bitmapOf turns an NSImage back into a bitmap, and expectPixel compares a sample
 * of it. Drawing happens in a y-up space while pixel rows count from the top, so sample points
 * need that flip in mind. The aspect-fill tests also depend on the main run loop, because the new
 * image reaches the view only once that loop is turned.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "Support/Drawing/ImageTesting.h"
#include "AppKit/NSScreen.h"
#include "Foundation/NSRunLoop.h"
#include "Images/ImageConveniences.h"
#include "Images/ImageViewConveniences.h"

namespace {

using zrtest::Pixel;
using zrtest::pixelAt;

// An image of `size` points drawn by `draw` in its own y-up space.
std::shared_ptr<NSImage> drawnImage(CGSize size, const std::function<void(CGContext&)>& draw) {
    // The current context belongs to this image only between lockFocus and unlockFocus, so `draw`
    // has to run between the two.
    auto image = NSImage::initWithSize(size);
    image->lockFocus();
    draw(*NSGraphicsContext::currentContext()->CGContext());
    image->unlockFocus();
    return image;
}

CGImageRef bitmapOf(const NSImage& image) { return image.CGImageForProposedRect(nullptr, nullptr); }

// Channels run from 0 to 255 and each may be off by 2, which leaves room for rounding in drawing
// and colour conversion. `where` tells the failures apart, since they are all reported from the
// lines in here.
void expectPixel(const Pixel& p, Pixel want, const std::string& where) {
    EXPECT_NEAR(p.r, want.r, 2) << where;
    EXPECT_NEAR(p.g, want.g, 2) << where;
    EXPECT_NEAR(p.b, want.b, 2) << where;
    EXPECT_NEAR(p.a, want.a, 2) << where;
}

TEST(ImageConveniences, RenderTintsOnlyWhatIsDrawn) {
    // A red disc on a transparent square.
    auto disc = drawnImage({40, 40}, [](CGContext& cg) {
        cg.setFillColor({1, 0, 0, 1});
        // The rectangle from 5 to 35 gives a disc of radius 15 around (20, 20). The centre sample
        // is well inside it; the corner sample, about 26 away, is outside and must stay
        // transparent after tinting.
        cg.fillEllipse({{5, 5}, {30, 30}});
    });
    auto tinted = zr::render(*disc, NSColor::colorWithRed(0, 0, 1, 1));
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->size().width, 40);
    auto bitmap = bitmapOf(*tinted);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(zrtest::savePNG(bitmap, "image-render-tint"));
    expectPixel(pixelAt(bitmap, 20, 20), {0, 0, 255, 255}, "centre");
    expectPixel(pixelAt(bitmap, 1, 1), {0, 0, 0, 0}, "corner");
    // The original keeps its look.
    expectPixel(pixelAt(bitmapOf(*disc), 20, 20), {255, 0, 0, 255}, "original");
}

// A main screen of backing scale 2.
class RetinaScreen : public ::testing::Test {
protected:
    void SetUp() override {
        NSScreen::setProvider([] {
            NSScreen::Description d;
            d.frame = d.visibleFrame = {{0, 0}, {1440, 900}};
            d.backingScaleFactor = 2;
            return std::vector<NSScreen::Description>{d};
        });
    }
    // The provider is set through a static call and outlives the fixture object. Without this
    // reset, later tests in the same process would go on seeing a screen of scale 2.
    void TearDown() override { NSScreen::setProvider(nullptr); }
};

TEST_F(RetinaScreen, ResizeDrawsAtTheMainScreensScale) {
    // Left half green, right half blue.
    auto source = drawnImage({40, 20}, [](CGContext& cg) {
        cg.setFillColor({0, 1, 0, 1});
        cg.fill({{0, 0}, {20, 20}});
        cg.setFillColor({0, 0, 1, 1});
        cg.fill({{20, 0}, {20, 20}});
    });
    auto resized = zr::resize(*source, {100, 50});
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size().width, 100);
    EXPECT_EQ(resized->size().height, 50);
    auto bitmap = bitmapOf(*resized);
    ASSERT_TRUE(bitmap);
    // The size stays in points while the bitmap is in pixels: 100 x 50 points at scale 2 give 200
    // x 100.
    EXPECT_EQ(bitmap->width(), 200u);
    EXPECT_EQ(bitmap->height(), 100u);
    EXPECT_TRUE(zrtest::savePNG(bitmap, "image-resize"));
    // The seam at 20 of 40 points lands on pixel 100 of 200. Samples at 40 and 160 are both 60
    // pixels away from it, out of reach of any blending along the edge.
    expectPixel(pixelAt(bitmap, 40, 50), {0, 255, 0, 255}, "left");
    expectPixel(pixelAt(bitmap, 160, 50), {0, 0, 255, 255}, "right");
}

TEST(ImageConveniences, ResizeGivesAnEmptyImageForZeroAndUnusableSizes) {
    auto source = drawnImage({10, 10}, [](CGContext& cg) { cg.fill({{0, 0}, {10, 10}}); });
    const CGSize sizes[] = {{0, 50}, {50, 0}, {std::numeric_limits<double>::infinity(), 10},
                            {std::nan(""), 10}, {1e12, 10}, {-5, 10}};
    for (CGSize size : sizes) {
        auto resized = zr::resize(*source, size);
        // An unusable size is answered with an image that has no representations, not with a null
        // pointer.
        ASSERT_TRUE(resized);
        EXPECT_TRUE(resized->representations().empty()) << size.width;
    }
    // An empty source gives an empty image without being read.
    auto empty = zr::resize(*NSImage::initWithSize({0, 0}), {10, 10});
    EXPECT_TRUE(empty->representations().empty());
    // The requested size is kept although nothing was drawn, so size() alone does not tell an
    // empty result from a drawn one.
    EXPECT_EQ(empty->size().width, 10);
}

// Runs the main run loop until `done`, or gives up after 10 seconds.
bool runMainUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The limit of 0.01 seconds on each turn makes sure `done` and the deadline are looked at
        // again even when nothing arrives on the loop.
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    }
    return true;
}

TEST(ImageViewConveniences, AspectFillCropsTheCentreBand) {
    // 400 x 400 points: red below y 100, green from 100 to 300, blue above.
    auto bands = drawnImage({400, 400}, [](CGContext& cg) {
        cg.setFillColor({1, 0, 0, 1});
        cg.fill({{0, 0}, {400, 100}});
        cg.setFillColor({0, 1, 0, 1});
        cg.fill({{0, 100}, {400, 200}});
        cg.setFillColor({0, 0, 1, 1});
        cg.fill({{0, 300}, {400, 100}});
    });
    // Filling 200 x 100 from 400 x 400 takes the larger of the scales 0.5 and 0.25. The image
    // becomes 200 x 200 and loses 50 points at the top and at the bottom, which are source rows 0
    // to 100 and 300 to 400, so only green is left.
    auto view = std::make_shared<NSImageView>(CGRect{{0, 0}, {200, 100}});
    view->setImage(bands);
    zr::aspectFill(*view);
    EXPECT_EQ(view->image(), bands);  // replaced later, on the main queue
    ASSERT_TRUE(runMainUntil([&] { return view->image() != bands; }));
    auto filled = view->image();
    EXPECT_EQ(filled->size().width, 200);
    EXPECT_EQ(filled->size().height, 100);
    auto bitmap = bitmapOf(*filled);
    EXPECT_TRUE(zrtest::savePNG(bitmap, "image-aspect-fill"));
    // The centre and points close to three corners: a crop that sat a few pixels too high or too
    // low would bring red or blue into one of the outer samples.
    for (auto [x, y] : {std::pair{2, 2}, {100, 50}, {197, 97}, {2, 97}})
        expectPixel(pixelAt(bitmap, x, y), {0, 255, 0, 255}, std::to_string(x) + "," + std::to_string(y));
}

TEST(ImageViewConveniences, AspectFillLeavesViewsWithoutImageOrSizeAlone) {
    auto none = std::make_shared<NSImageView>(CGRect{{0, 0}, {200, 100}});
    zr::aspectFill(*none);
    auto flat = std::make_shared<NSImageView>(CGRect{{0, 0}, {200, 0}});
    auto image = NSImage::initWithSize({10, 10});
    flat->setImage(image);
    zr::aspectFill(*flat);
    // A date in the past makes this a turn that does not wait. It gives a wrongly queued
    // replacement the chance to run before the views are checked.
    NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_EQ(none->image(), nullptr);
    EXPECT_EQ(flat->image(), image);
}

TEST(ImageViewConveniences, AspectFillLayerContents) {
    auto view = std::make_shared<NSImageView>(CGRect{{0, 0}, {20, 20}});
    auto image = NSImage::initWithSize({10, 5});
    // Here the layer does the filling and the view's own image stays null. A 10 x 5 image filling
    // 20 x 20 is scaled by 4 to 40 x 20, so 10 points stick out on each side, which is why
    // masksToBounds matters.
    zr::setAspectFillImage(*view, image);
    ASSERT_TRUE(view->layer());
    EXPECT_EQ(view->layer()->contentsGravity(), kCAGravityResizeAspectFill);
    EXPECT_TRUE(view->layer()->masksToBounds());
    EXPECT_EQ(view->layer()->contents(), image);
    EXPECT_EQ(view->image(), nullptr);
    zr::setAspectFillImage(*view, nullptr);
    EXPECT_EQ(view->layer()->contents(), nullptr);
}

// Adds nothing to its base; it is there to show that makeImageView builds and returns the type
// given as its template argument.
class FramedView : public NSImageView {
public:
    using NSImageView::NSImageView;
};

TEST(ImageViewConveniences, ConfiguredImageViews) {
    auto image = NSImage::initWithSize({10, 10});
    std::shared_ptr<FramedView> view = zr::makeImageView<FramedView>(
        image, true, NSImageScaling::proportionallyUpOrDown, NSImageAlignment::topLeft, NSImageFrameStyle::grayBezel);
    EXPECT_EQ(view->image(), image);
    EXPECT_TRUE(image->isTemplate());
    EXPECT_EQ(view->imageScaling(), NSImageScaling::proportionallyUpOrDown);
    EXPECT_EQ(view->imageAlignment(), NSImageAlignment::topLeft);
    EXPECT_EQ(view->imageFrameStyle(), NSImageFrameStyle::grayBezel);

    auto plain = zr::makeImageView(image, false, NSImageScaling::none, NSImageAlignment::center);
    // The template flag is set on the image itself, not on the view, so this second call also
    // changes the image that the first view still holds.
    EXPECT_FALSE(image->isTemplate());
    EXPECT_EQ(plain->imageFrameStyle(), NSImageFrameStyle::none);

    auto missing = zr::makeImageView("no-such-image", true, NSImageScaling::none, NSImageAlignment::center);
    EXPECT_EQ(missing->image(), nullptr);
}

TEST(ImageViewConveniences, AlignmentPlacesTheImage) {
    auto square = drawnImage({10, 10}, [](CGContext& cg) {
        cg.setFillColor({1, 0, 0, 1});
        cg.fill({{0, 0}, {10, 10}});
    });
    const struct {
        NSImageAlignment alignment;
        int x, y;  // a pixel of the 40 x 40 render (row 0 at the top) that must be red
    } cases[] = {{NSImageAlignment::topLeft, 2, 2},
                 {NSImageAlignment::bottomRight, 37, 37},
                 {NSImageAlignment::center, 20, 20},
                 {NSImageAlignment::right, 37, 20}};
    for (const auto& c : cases) {
        // Without scaling the square keeps its 10 x 10 points in the 40 x 40 view: topLeft covers
        // pixels 0 to 9 both ways, center covers 15 to 24, and right covers columns 30 to 39 of
        // rows 15 to 24.
        auto view = zr::makeImageView(square, false, NSImageScaling::none, c.alignment);
        view->setFrame({{0, 0}, {40, 40}});
        auto canvas = zrtest::makeCanvas(40, 40);
        view->displayInContext(*canvas, {{0, 0}, {40, 40}});
        auto bitmap = canvas->makeImage();
        expectPixel(pixelAt(bitmap, c.x, c.y), {255, 0, 0, 255}, std::to_string(int(c.alignment)));
        // The sample mirrored through the middle must be empty, which shows that the square was
        // placed and not stretched: (2, 2) becomes (37, 37). For center, (20, 20) becomes (19,
        // 19), still inside the square, hence 255.
        EXPECT_EQ(pixelAt(bitmap, 40 - 1 - c.x, 40 - 1 - c.y).a, c.alignment == NSImageAlignment::center ? 255 : 0);
    }
}

}  // namespace
