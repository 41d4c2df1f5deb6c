// The tiles' images: every icon and every health picture the tiles name is
// in the program's bundle, square, and draws something on the dark panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImage.h"
#include "PanelTestSupport.h"

namespace {

using TileImages = paneltest::ProgramBundle;

// Draws the images side by side on the panel's dark grey, `cell` points
// apart, and counts the pixels each one changed.
std::vector<int> drawSheet(const std::vector<std::string>& names, double side, double cell, const std::string& png) {
    // Sixteen icons in cells of 22 points make a canvas 352 points wide. At scale 2 that is 704 by
    // 44 pixels.
    const int width = static_cast<int>(cell * static_cast<double>(names.size()));
    auto canvas = zrtest::makeCanvas(width, static_cast<int>(cell), 2);
    canvas->setFillColor(CGColor{0.16, 0.16, 0.18, 1});
    canvas->fill({{0, 0}, {static_cast<double>(width), cell}});
    // The current context is shared state, so it is saved here and put back once the last image is
    // drawn. Later drawing then does not land on this canvas.
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(canvas, false));
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto image = NSImage::imageNamed(names[i]);
        // The margin centres the picture in its cell: (22 - 15) / 2 = 3.5 points for an icon. A
        // name without an image leaves its cell blank and so counts 0.
        if (image) image->drawInRect({{static_cast<double>(i) * cell + (cell - side) / 2, (cell - side) / 2}, {side, side}});
    }
    NSGraphicsContext::restoreGraphicsState();
    auto drawn = canvas->makeImage();
    EXPECT_TRUE(zrtest::savePNG(drawn, png));
    std::vector<int> inked(names.size(), 0);
    // Points become pixels by doubling, so with cells of 22 the second image is counted over x 44
    // to 87 and y 0 to 43. The panel's green is about 41 of 255, so a pixel has to be clearly
    // lighter to pass 90.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (int y = 0; y < static_cast<int>(cell) * 2; ++y)
            for (int x = static_cast<int>(static_cast<double>(i) * cell * 2); x < static_cast<int>(static_cast<double>(i + 1) * cell * 2); ++x)
                inked[i] += zrtest::pixelAt(drawn, x, y).g > 90;
    return inked;
}

TEST_F(TileImages, EveryTileIconIsThereSquareAndWhiteOnThePanel) {
    const std::vector<std::string> names = {"memorychip", "cpu", "gpu", "externaldrive", "network", "wifi",
                                            "arrow.up", "arrow.down", "fanblades", "fan_white", "battery",
                                            "battery_icon", "bolt", "adapter", "stethoscope", "repeat"};
    for (const auto& name : names) {
        auto image = NSImage::imageNamed(name);
        // A missing image ends the test here, before its size is read through a null pointer.
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size().width, image->size().height) << name;
        EXPECT_GE(image->size().width, 10) << name;
        EXPECT_LE(image->size().width, 15) << name;
    }
    auto inked = drawSheet(names, 15, 22, "tile-icons");
    // The bar is low, 40 of a cell's 1936 pixels, because thin shapes such as the arrows cover
    // little.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_GT(inked[i], 40) << names[i];
}

TEST_F(TileImages, EveryHealthPictureNameHasAPicture) {
    std::vector<std::string> names = {"iMac_default", "MacBookNEO_default", "Macmini_default", "MacStudio_default",
                                      "MacPro_default", "MacBookAir_os_27"};
    // Seventeen versions of three families add 51 names to the six above. MacBookAir_os_27 is in
    // both lists and is simply checked twice.
    for (int major = 11; major <= 27; ++major)
        for (const char* family : {"MacBookAir", "MacBookPro", "iMac"})
            names.push_back(std::string(family) + "_os_" + std::to_string(major));
    for (const auto& name : names) {
        auto image = NSImage::imageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->size().width, 70) << name;
        EXPECT_EQ(image->size().height, 70) << name;
    }
    // Five pictures stand for the rest on the sheet; the loop above has already checked that each
    // name loads at 70 by 70.
    auto inked = drawSheet({"MacBookAir_os_27", "iMac_default", "Macmini_default", "MacStudio_default", "MacPro_default"},
                           70, 76, "health-pictures");
    for (int count : inked) EXPECT_GT(count, 400);
}

}  // namespace
