/*
 * Checks the functions that read and write single parts of a window's frame. The write test runs
 * one setter per table row on a fresh borderless RecordingWindow and judges it by the setFrame
 * calls the window logged. The read test compares the values derived from one known frame.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ViewExtensionsTesting.h"
#include "WindowFrame/WindowFrame.h"

namespace {

using viewext::RecordingWindow;
using viewext::same;

TEST(WindowFrame, EveryWriteMovesTheWindowWithDisplayEvenInPlace) {
    struct Case {
        const char* name;
        // Moving an edge or the centre keeps the size: right 1000 gives x = 1000 - 400 = 600, and
        // centre (0, 0) gives the origin (0 - 400/2, 0 - 300/2) = (-200, -150).
        std::function<void(NSWindow&)> apply;
        CGRect expected;
    };
    // From (100, 200, 400, 300).
    const Case cases[] = {
        {"x in place", [](NSWindow& w) { zr::setX(w, 100); }, {{100, 200}, {400, 300}}},
        {"left", [](NSWindow& w) { zr::setLeft(w, 10); }, {{10, 200}, {400, 300}}},
        {"top", [](NSWindow& w) { zr::setTop(w, 10); }, {{100, 10}, {400, 300}}},
        {"width", [](NSWindow& w) { zr::setWidth(w, 10); }, {{100, 200}, {10, 300}}},
        {"height", [](NSWindow& w) { zr::setHeight(w, 10); }, {{100, 200}, {400, 10}}},
        {"size", [](NSWindow& w) { zr::setSize(w, {1, 2}); }, {{100, 200}, {1, 2}}},
        {"origin", [](NSWindow& w) { zr::setOrigin(w, {1, 2}); }, {{1, 2}, {400, 300}}},
        {"center", [](NSWindow& w) { zr::setCenter(w, {0, 0}); }, {{-200, -150}, {400, 300}}},
        {"centerX", [](NSWindow& w) { zr::setCenterX(w, 500); }, {{300, 200}, {400, 300}}},
        {"centerY", [](NSWindow& w) { zr::setCenterY(w, 500); }, {{100, 350}, {400, 300}}},
        {"right", [](NSWindow& w) { zr::setRight(w, 1000); }, {{600, 200}, {400, 300}}},
        {"bottom", [](NSWindow& w) { zr::setBottom(w, 1000); }, {{100, 700}, {400, 300}}},
    };
    for (const auto& c : cases) {
        auto window = std::make_shared<RecordingWindow>(CGRect{{100, 200}, {400, 300}}, NSWindowStyleMaskBorderless);
        // Only calls made by the setter may count towards the single move expected below.
        window->moves.clear();
        c.apply(*window);
        ASSERT_EQ(window->moves.size(), 1u) << c.name;
        EXPECT_TRUE(window->moves[0].display) << c.name;
        EXPECT_TRUE(same(window->moves[0].frame, c.expected)) << c.name;
    }
}

TEST(WindowFrame, Readers) {
    auto window = NSWindow::create({{100, 200}, {400, 300}});
    EXPECT_EQ(zr::x(*window), 100);
    EXPECT_EQ(zr::y(*window), 200);
    EXPECT_EQ(zr::maxX(*window), 500);
    EXPECT_EQ(zr::maxY(*window), 500);
    EXPECT_EQ(zr::right(*window), 500);
    EXPECT_EQ(zr::bottom(*window), 500);
    EXPECT_EQ(zr::center(*window).x, 300);
    EXPECT_EQ(zr::center(*window).y, 350);
    // Measured from the window's own corner, so the origin is left out: 400/2 = 200 here, against
    // 100 + 200 = 300 for center.
    EXPECT_EQ(zr::centerPoint(*window).x, 200);
    EXPECT_EQ(zr::centerPoint(*window).y, 150);
    EXPECT_EQ(zr::size(*window).width, 400);
}

}  // namespace
