/*
 * Checks that a text view draws wrapped text in the same height that the string measuring function
 * gives for that font and width. The text is rendered once at exactly that height and once 40
 * points taller, and the inked pixels of both images are compared by rows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextView.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

namespace {

TEST(NSTextView, DrawsWrappedTextWithinTheHeightItsFontMeasures) {
    const std::string notes =
        "Fixed the fan reading on machines with two fans. The memory tile frees memory faster and reports what it "
        "freed. Network rates now update every two seconds.";
    auto font = NSFont::systemFontOfSize(13);
    // The height limit is the largest finite double, so only the width of 200 constrains the
    // layout.
    CGFloat h = std::ceil(boundingRectWithSize(notes, {200, 1.7976931348623157e308},
                                               NSStringDrawingUsesLineFragmentOrigin, {font, nullptr, nullptr})
                              .size.height);
    ASSERT_GT(h, 40) << "several lines";
    auto render = [&](CGFloat height) {
        auto view = std::make_shared<NSTextView>(CGRect{{0, 0}, {200, height}});
        view->setFont(font);
        view->setEditable(false);
        // Without a background, a pixel with alpha above 0 can only be text, which the ink counts
        // rely on.
        view->setDrawsBackground(false);
        view->setString(notes);
        // The view is in no window here, so its appearance is set on it directly.
        view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
        auto rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
        view->cacheDisplayInRect(view->bounds(), rep);
        return rep->CGImage();
    };
    auto exact = render(h);
    auto taller = render(h + 40);
    zrtest::savePNG(taller, "text-view");
    auto inkInRows = [](const CGImageRef& image, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 200; ++x) n += zrtest::pixelAt(image, x, y).a > 0;
        return n;
    };
    int rows = static_cast<int>(h);
    EXPECT_GT(inkInRows(exact, rows - 14, rows), 20) << "the last line is drawn at the bottom";
    EXPECT_EQ(inkInRows(taller, rows, rows + 40), 0) << "nothing lies below the measured height";
    // Equal ink shows that the 40 extra points did not push text out of these rows, as centring it
    // vertically would.
    EXPECT_EQ(inkInRows(exact, 0, rows), inkInRows(taller, 0, rows));
    // Drawing the background fills the view.
    auto view = std::make_shared<NSTextView>(CGRect{{0, 0}, {10, 10}});
    view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    view->cacheDisplayInRect(view->bounds(), rep);
    // setDrawsBackground is not called on this view, so the opaque pixel also checks the default.
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 5, 5).a, 255);
}

}  // namespace
