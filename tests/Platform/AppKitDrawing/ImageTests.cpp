/*
 * Drawing through NSImage and decoding through CGImageSource are checked here by reading pixels
 * back from small bitmaps. Source pictures are built in code, by filling bitmap contexts, writing
 * PNG and SVG files into a temporary bundle, or assembling a GIF byte by byte. drawWith makes a
 * canvas the current graphics context, runs a callable that draws into it and hands back the
 * finished picture for sampling. The current context, the focus scale and the main bundle path are
 * shared by the whole process, so a test that changes one puts it back before its later
 * assertions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AppKit/NSImage.h"
#include "Foundation/NSBundle.h"
#include "ImageIO/CGImageSource.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace {

using zrtest::pixelAtPoint;

constexpr CGColor kRed{1, 0, 0, 1};
constexpr CGColor kBlue{0, 0, 1, 1};

// w x h pixels: left half `left`, right half transparent.
CGImageRef halfImage(int w, int h, CGColor left) {
    // The null data pointer and the zero row length leave memory and stride to the context. The
    // bitmap starts out transparent, and the tests rely on that for the right half, which is not
    // painted.
    auto ctx = CGBitmapContextCreate(nullptr, static_cast<std::size_t>(w), static_cast<std::size_t>(h), 8, 0,
                                     CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    ctx->setFillColor(left);
    // Dividing by 2.0 keeps the edge exact: a width of 5 would give 2.5, where integer division
    // would give 2.
    ctx->fill(CGRectMake(0, 0, w / 2.0, h));
    return ctx->makeImage();
}

// Draws into a fresh y-up canvas through the desktop classes.
template <class F>
CGImageRef drawWith(int w, int h, bool flipped, F draw) {
    auto cg = zrtest::makeCanvas(w, h);
    // A flipped canvas maps y to h - y, so with h = 10 the point y = 0 lands at 10 and y = 10 at
    // 0. The translation has to come first; after the scale it would move the drawing off the
    // canvas.
    if (flipped) {
        cg->translateBy(0, h);
        cg->scaleBy(1, -1);
    }
    // The save and restore pair keeps the context set here from outlasting the draw call.
    NSGraphicsContext::saveGraphicsState();
    // The flag only tells the drawing classes which way y runs, while the transform above does the
    // turning. The two must agree, or images that respect flipping come out upside down.
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(cg, flipped));
    draw();
    NSGraphicsContext::restoreGraphicsState();
    return cg->makeImage();
}

// The source is opaque black on its left half. As a template it lends only its coverage, so the
// black must come out in the accent colour and the empty half must stay empty.
TEST(NSImage, TemplateTintKeepsTheShape) {
    auto image = NSImage::initWithCGImage(halfImage(20, 20, CGColor{0, 0, 0, 1}), {20, 20});
    image->setTemplate(true);
    auto out = drawWith(20, 20, false, [&] {
        image->drawTemplateInRect(CGRectMake(0, 0, 20, 20), NSColor::controlAccentColor(), 1, true);
    });
    zrtest::savePNG(out, "template-tint");
    // The painted half spans x 0 to 10, so x = 5 samples the tinted shape and x = 15 the
    // transparent rest.
    auto inside = pixelAtPoint(out, 5, 10);
    EXPECT_EQ(inside.a, 255);
    EXPECT_GT(inside.b, 240);
    EXPECT_LT(inside.r, 10);
    EXPECT_EQ(pixelAtPoint(out, 15, 10).a, 0);
}

TEST(NSImage, LockFocusDrawsIntoTheImageAtTheFocusScale) {
    // The focus scale is static and would carry over into other tests. It returns to 1 before the
    // first ASSERT, because a failing ASSERT leaves the test at once.
    NSImage::setFocusScale(2);
    auto image = NSImage::initWithSize({10, 6});
    image->lockFocus();
    NSColor::redColor()->setFill();
    // The fill is given in points: 5 of the 10 points across become 10 of the 20 pixels at scale
    // 2. That is why pixel 2 is red and pixel 18 is empty below.
    NSGraphicsContext::currentContext()->CGContext()->fill(CGRectMake(0, 0, 5, 6));
    image->unlockFocus();
    NSImage::setFocusScale(1);
    ASSERT_EQ(image->representations().size(), 1u);
    EXPECT_EQ(image->representations()[0]->pixelsWide(), 20u);
    EXPECT_EQ(image->size(), (CGSize{10, 6}));
    // The image source reads the image's bytes back, as resizing does.
    auto data = image->TIFFRepresentation();
    ASSERT_TRUE(data);
    auto source = CGImageSourceCreateWithData(*data);
    ASSERT_EQ(CGImageSourceGetCount(source), 1u);
    auto cg = CGImageSourceCreateImageAtIndex(source, 0);
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(cg->width(), 20u);
    EXPECT_EQ(zrtest::pixelAt(cg, 2, 2).r, 255);
    EXPECT_EQ(zrtest::pixelAt(cg, 18, 2).a, 0);
}

TEST(NSImage, DrawingRespectsFlippedContextsAndSourceRects) {
    // Top half red, bottom half blue (y up).
    auto ctx = CGBitmapContextCreate(nullptr, 10, 10, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    ctx->setFillColor(kRed);
    ctx->fill(CGRectMake(0, 5, 10, 5));
    ctx->setFillColor(kBlue);
    ctx->fill(CGRectMake(0, 0, 10, 5));
    auto image = NSImage::initWithCGImage(ctx->makeImage(), {10, 10});
    // Red is lost from the top in just one combination: a flipped context with respect turned off.
    // There the canvas turns the picture over and nothing turns it back.
    struct Case {
        bool flipped, respect, redOnTop;
    } cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        auto out = drawWith(10, 10, c.flipped, [&] {
            // A zero source rectangle stands for the whole image.
            image->drawInRect(CGRectMake(0, 0, 10, 10), CGRectZero, NSCompositingOperation::sourceOver, 1, c.respect);
        });
        // Point (5, 8) lies in the part filled red, y 5 to 10. Comparing the test for red with the
        // expected flag covers both outcomes in one line.
        EXPECT_EQ(pixelAtPoint(out, 5, 8).r > 200, c.redOnTop) << c.flipped << c.respect;
    }
    // Only the bottom half of the source, stretched, at half opacity.
    auto out = drawWith(10, 10, false, [&] {
        image->drawInRect(CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 10, 5), NSCompositingOperation::sourceOver, 0.5, true);
    });
    // This point was red when the whole image was drawn, so blue proves that the source rectangle
    // was used. Blue near 255 beside an alpha near 128 also shows that the helper reports colour
    // not multiplied by alpha.
    EXPECT_GT(pixelAtPoint(out, 5, 8).b, 240);
    // Half of 255 is 127.5, and the tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(pixelAtPoint(out, 5, 8).a, 128, 2);
}

TEST(NSImage, NamedImagesComeFromTheBundleAtBothScales) {
    zrtest::TempDir dir;
    std::string res = dir / "Menu.app/Contents/Resources";
    ASSERT_TRUE(zrtest::writeFile(dir / "Menu.app/Contents/Info.plist",
                                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                  "<key>CFBundleIdentifier</key><string>com.test.menu</string></dict></plist>"));
    // The two scales get different colours, so a sampled pixel tells which file was drawn.
    auto png1 = halfImage(8, 8, kRed)->pngData(), png2 = halfImage(16, 16, kBlue)->pngData();
    ASSERT_TRUE(zrtest::writeFile(res + "/fan.png", std::string(png1.begin(), png1.end())));
    ASSERT_TRUE(zrtest::writeFile(res + "/fan@2x.png", std::string(png2.begin(), png2.end())));
    ASSERT_TRUE(zrtest::writeFile(res + "/ring.svg",
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                                  "<rect x='0' y='0' width='10' height='10' fill='#00ff00'/></svg>"));
    // The path applies to the whole process, so the three lookups run together and the path is
    // cleared before any result is asserted.
    NSBundle::setMainBundlePath(dir / "Menu.app");
    auto fan = NSImage::imageNamed("fan");
    auto ring = NSImage::imageNamed("ring");
    auto missing = NSImage::imageNamed("nothing");
    NSBundle::setMainBundlePath(std::nullopt);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(missing, nullptr);
    // The size is in points: 8 pixels at 1x and 16 pixels at 2x both describe 8 points, so the two
    // files become two representations of one image.
    EXPECT_EQ(fan->size(), (CGSize{8, 8}));
    EXPECT_EQ(fan->representations().size(), 2u);
    EXPECT_EQ(fan->bestRepresentationForScale(2)->pixelsWide(), 16u);
    EXPECT_EQ(fan->bestRepresentationForScale(1)->pixelsWide(), 8u);
    // Drawn at scale 2, the 2x (blue) representation is used.
    auto cg = zrtest::makeCanvas(8, 8, 2);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(cg, false));
    fan->drawInRect(CGRectMake(0, 0, 8, 8));
    NSGraphicsContext::restoreGraphicsState();
    // The sample at x = 1 is in the left half, the only one painted in either file.
    EXPECT_GT(pixelAtPoint(cg->makeImage(), 1, 4, 2).b, 240);

    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size(), (CGSize{20, 10}));
    // Drawing the 20 x 10 picture at 40 x 20 doubles the green rectangle to 20 points wide, so x =
    // 5 is inside it and x = 30 is beyond it.
    auto out = drawWith(40, 20, false, [&] { ring->drawInRect(CGRectMake(0, 0, 40, 20)); });
    zrtest::savePNG(out, "svg");
    EXPECT_GT(pixelAtPoint(out, 5, 10).g, 240);
    EXPECT_EQ(pixelAtPoint(out, 30, 10).a, 0);
}

// A GIF of 2x2 frames, each filled with one palette entry. Every pixel code
// follows a clear code, so the code size stays at 3 bits.
std::vector<std::uint8_t> gif(const std::vector<int>& frameColours) {
    std::vector<std::uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, 0, 0};
    const std::uint8_t palette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (const auto& c : palette) b.insert(b.end(), c, c + 3);
    b.insert(b.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    // Entries must be 0 to 3: they index the four-colour palette, and with a minimum code size of
    // 2 the values 4 and 5 are the clear and end codes.
    for (int colour : frameColours) {
        b.insert(b.end(), {0x21, 0xF9, 4, 0x04, 10, 0, 0, 0});       // 0.1 s, keep
        b.insert(b.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2});     // descriptor, min code size 2
        std::vector<int> codes;
        // Four pixels give eight codes, and the end code makes nine. At 3 bits each that is 27
        // bits, or 4 data bytes.
        for (int i = 0; i < 4; ++i) codes.push_back(4), codes.push_back(colour);
        codes.push_back(5);
        std::vector<std::uint8_t> data;
        unsigned acc = 0, bits = 0;
        // Codes are packed from the lowest bit up. For colour 1 the codes 4, 1, 4 give 4 + (1 <<
        // 3) + (4 << 6) = 268; at 9 bits the low byte 12 is written out and 1 stays behind as the
        // next bit.
        for (int code : codes) {
            acc |= static_cast<unsigned>(code) << bits;
            bits += 3;
            while (bits >= 8) data.push_back(static_cast<std::uint8_t>(acc & 255)), acc >>= 8, bits -= 8;
        }
        // The last 3 of the 27 bits do not fill a byte and would be lost without this.
        if (bits) data.push_back(static_cast<std::uint8_t>(acc));
        // The length has to fit in one byte, which the 4 data bytes do easily. The zero after the
        // data is an empty block that ends the frame.
        b.push_back(static_cast<std::uint8_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

TEST(CGImageSource, AnimatedGIFFramesAndThumbnails) {
    auto bytes = gif({0, 1, 2});
    NSData data(bytes);
    EXPECT_EQ(CGImageSourceCountGIFFrames(bytes.data(), bytes.size()), 3u);
    auto source = CGImageSourceCreateWithData(data);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(CGImageSourceGetCount(source), 3u);
    const int expect[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto frame = CGImageSourceCreateImageAtIndex(source, i);
        ASSERT_NE(frame, nullptr) << i;
        auto p = zrtest::pixelAt(frame, 1, 1);
        EXPECT_EQ(p.r, expect[i][0]) << i;
        EXPECT_EQ(p.g, expect[i][1]) << i;
        EXPECT_EQ(p.b, expect[i][2]) << i;
    }
    // Three frames make 2 the last index, so 3 must give null and not a repeated frame.
    EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 3), nullptr);
    CGImageSourceOptions thumb;
    thumb.createThumbnailFromImageAlways = true;
    thumb.createThumbnailWithTransform = true;
    thumb.thumbnailMaxPixelSize = 1;
    // With a limit of one pixel the 2 x 2 frame has to shrink to a width of 1.
    auto small = CGImageSourceCreateThumbnailAtIndex(source, 2, thumb);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width(), 1u);
    // The index is valid here; it is the default options, which do not ask for a thumbnail to be
    // made, that lead to null.
    EXPECT_EQ(CGImageSourceCreateThumbnailAtIndex(source, 0, CGImageSourceOptions{}), nullptr);
    EXPECT_EQ(CGImageSourceCreateWithData(NSData::fromString("not an image")), nullptr);
    // A truncated file is not counted past its end.
    EXPECT_LE(CGImageSourceCountGIFFrames(bytes.data(), bytes.size() / 2), 2u);
}

TEST(CGImageSource, ThumbnailKeepsTheAspectWithinTheLimit) {
    // Nothing is painted, since only the dimensions matter. The limit applies to the longer side:
    // 1600 to 800 is a factor of one half, which takes 400 to 200.
    auto wide = CGBitmapContextCreate(nullptr, 1600, 400, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    auto png = wide->makeImage()->pngData();
    auto source = CGImageSourceCreateWithData(NSData(png));
    CGImageSourceOptions o;
    o.createThumbnailFromImageAlways = true;
    o.thumbnailMaxPixelSize = 800;
    auto t = CGImageSourceCreateThumbnailAtIndex(source, 0, o);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 800u);
    EXPECT_EQ(t->height(), 200u);
}

}  // namespace
