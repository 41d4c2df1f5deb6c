// Conversions between the platform's points (bottom-left origin) and X11's
// pixels (top-left origin), and the keyboard tables. No display needed.

#include <gtest/gtest.h>

#include "AppKit/X11/X11Geometry.h"
#include "AppKit/X11/X11KeyCodes.h"

namespace {

struct PointsCase {
    const char* name;
    X11Rect primary;
    double scale;
    X11Rect pixels;
    CGRect points;
};

class PointsFromPixels : public testing::TestWithParam<PointsCase> {};

TEST_P(PointsFromPixels, ConvertsBothWays) {
    const auto& c = GetParam();
    X11Geometry g(c.primary, c.scale);
    CGRect p = g.pointsFromPixels(c.pixels);
    EXPECT_DOUBLE_EQ(p.origin.x, c.points.origin.x);
    EXPECT_DOUBLE_EQ(p.origin.y, c.points.origin.y);
    EXPECT_DOUBLE_EQ(p.size.width, c.points.size.width);
    EXPECT_DOUBLE_EQ(p.size.height, c.points.size.height);
    EXPECT_EQ(g.pixelsFromPoints(c.points), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointsFromPixels,
    testing::Values(
        // The primary screen's bottom-left pixel row is y = 0 in points.
        PointsCase{"BottomLeftCorner", {0, 0, 1280, 800}, 1, {0, 700, 100, 100}, {{0, 0}, {100, 100}}},
        PointsCase{"TopEdge", {0, 0, 1280, 800}, 1, {100, 0, 200, 50}, {{100, 750}, {200, 50}}},
        // Two pixels a point.
        PointsCase{"TwoPixelsAPoint", {0, 0, 2560, 1600}, 2, {200, 1400, 400, 200}, {{100, 0}, {200, 100}}},
        // A primary screen that does not start at the root's corner.
        PointsCase{"OffsetPrimary", {1920, 200, 1280, 800}, 1, {1920, 200, 1280, 800}, {{0, 0}, {1280, 800}}},
        // A screen left of and above the primary has negative x and y beyond it.
        PointsCase{"SecondScreenLeftAndAbove", {1920, 200, 1280, 800}, 1, {0, 0, 1920, 1080},
                   {{-1920, -80}, {1920, 1080}}}),
    [](const testing::TestParamInfo<PointsCase>& info) { return std::string(info.param.name); });

TEST(X11Geometry, RootPixelToPointAndWindowPixels) {
    X11Geometry g({0, 0, 1280, 800}, 2);
    CGPoint p = g.pointFromRootPixel(100, 700);
    EXPECT_DOUBLE_EQ(p.x, 50);
    EXPECT_DOUBLE_EQ(p.y, 50);
    // Pixel (0, 0) of a window 100 points tall is its top-left point.
    CGPoint w = g.windowPointFromPixel(0, 0, 100);
    EXPECT_DOUBLE_EQ(w.x, 0);
    EXPECT_DOUBLE_EQ(w.y, 100);
    CGPoint w2 = g.windowPointFromPixel(20, 180, 100);
    EXPECT_DOUBLE_EQ(w2.x, 10);
    EXPECT_DOUBLE_EQ(w2.y, 10);
}

TEST(X11Geometry, DirtyRectanglesCoverWholePixelsInsideTheBitmap) {
    X11Geometry g({0, 0, 1280, 800}, 2);
    // The lower-left 10x10 points of a 100x100-point window at scale 2.
    EXPECT_EQ(g.bitmapPixelsFromWindowPoints({{0, 0}, {10, 10}}, 100, 200, 200), (X11Rect{0, 180, 20, 20}));
    // Fractions grow outwards.
    EXPECT_EQ(g.bitmapPixelsFromWindowPoints({{0.2, 0.2}, {0.5, 0.5}}, 100, 200, 200), (X11Rect{0, 198, 2, 2}));
    // Clipped to the bitmap; nothing left gives an empty rectangle.
    EXPECT_EQ(g.bitmapPixelsFromWindowPoints({{-50, 90}, {100, 50}}, 100, 200, 200), (X11Rect{0, 0, 100, 20}));
    EXPECT_EQ(g.bitmapPixelsFromWindowPoints({{300, 300}, {10, 10}}, 100, 200, 200), (X11Rect{0, 0, 0, 0}));
}

TEST(X11Geometry, HugeAndNonFiniteValuesStayInXRange) {
    X11Geometry g({0, 0, 1280, 800}, 1);
    X11Rect r = g.pixelsFromPoints({{1e12, -1e12}, {1e12, 1e12}});
    EXPECT_LE(r.x, 32767);
    EXPECT_GE(r.y, -32767);
    EXPECT_LE(r.width, 32767);
    EXPECT_EQ(x11Round(std::nan("")), 0);
    // A zero size still makes a one-pixel window.
    EXPECT_EQ(g.pixelsFromPoints({{0, 0}, {0, 0}}).width, 1);
}

TEST(X11Geometry, BuiltinPanelsByOutputName) {
    const std::pair<const char*, bool> cases[] = {{"eDP-1", true},  {"eDP1", true},   {"LVDS-1", true},
                                                  {"DSI-1", true},  {"HDMI-1", false}, {"DP-2", false},
                                                  {"screen", false}, {"", false},      {"VGA-0", false}};
    for (auto [name, builtin] : cases) EXPECT_EQ(isBuiltinOutputName(name), builtin) << name;
}

struct KeyCase {
    unsigned evdev;
    std::uint16_t platform;
};

TEST(X11KeyCodes, EvdevKeysMapToThePlatformsCodes) {
    const KeyCase cases[] = {
        {30, 0x00},   // A
        {31, 0x01},   // S
        {44, 0x06},   // Z
        {2, 0x12},    // 1
        {11, 0x1D},   // 0
        {28, 0x24},   // Return
        {15, 0x30},   // Tab
        {57, 0x31},   // Space
        {14, 0x33},   // Backspace (the platform's Delete)
        {1, 0x35},    // Escape
        {42, 0x38},   // Left Shift
        {125, 0x37},  // Left Super: Command
        {56, 0x3A},   // Left Alt: Option
        {29, 0x3B},   // Left Control
        {105, 0x7B},  // Left
        {106, 0x7C},  // Right
        {108, 0x7D},  // Down
        {103, 0x7E},  // Up
        {59, 0x7A},   // F1
        {88, 0x6F},   // F12
        {111, 0x75},  // Delete (forward)
        {96, 0x4C},   // Keypad Enter
        {82, 0x52},   // Keypad 0
    };
    for (auto c : cases) {
        auto code = platformKeyCodeForEvdev(c.evdev);
        ASSERT_TRUE(code) << c.evdev;
        EXPECT_EQ(*code, c.platform) << c.evdev;
    }
    EXPECT_FALSE(platformKeyCodeForEvdev(0));
    EXPECT_FALSE(platformKeyCodeForEvdev(700));
}

TEST(X11KeyCodes, KeysWithoutTextGetThePlatformsCharacters) {
    EXPECT_EQ(platformCharactersForKeyCode(0x7E), std::string("\xEF\x9C\x80"));  // U+F700 up arrow
    EXPECT_EQ(platformCharactersForKeyCode(0x7B), std::string("\xEF\x9C\x82"));  // U+F702 left arrow
    EXPECT_EQ(platformCharactersForKeyCode(0x33), std::string("\x7f"));
    EXPECT_EQ(platformCharactersForKeyCode(0x75), std::string("\xEF\x9C\xA8"));  // U+F728 forward delete
    EXPECT_FALSE(platformCharactersForKeyCode(0x00));
    EXPECT_FALSE(platformCharactersForKeyCode(0x24));
}

TEST(X11KeyCodes, ModifierState) {
    EXPECT_EQ(modifierFlagsFromX11State(0), 0u);
    EXPECT_EQ(modifierFlagsFromX11State(1 | 4), NSEventModifierFlagShift | NSEventModifierFlagControl);
    EXPECT_EQ(modifierFlagsFromX11State(8 | 64), NSEventModifierFlagOption | NSEventModifierFlagCommand);
    EXPECT_EQ(modifierFlagsFromX11State(2), NSEventModifierFlagCapsLock);
    // Num Lock (Mod2) and mouse buttons are no modifiers.
    EXPECT_EQ(modifierFlagsFromX11State(16 | 256), 0u);
    EXPECT_TRUE(isModifierKeyCode(0x38));
    EXPECT_EQ(modifierFlagForKeyCode(0x3E), NSEventModifierFlagControl);
    EXPECT_FALSE(isModifierKeyCode(0x00));
}

}  // namespace
