/*
 * One window of common controls is drawn twice, in the light and in the dark appearance, and the
 * two snapshots are compared by brightness. drawControls builds and draws the window, and
 * lightAndDark reduces a rectangle of the snapshot to its lightest and darkest grey. Checking
 * these extremes avoids depending on exact colours or glyph shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSButton.h"
#include "AppKit/NSSecureTextField.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSWindow.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

// The brightest and darkest grey inside a rectangle of window points
// (origin bottom-left) of a snapshot.
std::pair<int, int> lightAndDark(const CGImageRef& image, CGRect r, CGFloat windowHeight) {
    // The limits start crossed so that the first pixel counted sets both. A rectangle with no
    // opaque enough pixel returns {0, 255}.
    int lightest = 0, darkest = 255;
    for (int y = int(r.origin.y); y < int(CGRectGetMaxY(r)); ++y)
        for (int x = int(r.origin.x); x < int(CGRectGetMaxX(r)); ++x) {
            // Adding or taking off half a point samples the middle of each point, away from its
            // edges.
            auto p = zrtest::pixelAtPoint(image, x + 0.5, windowHeight - y - 0.5);
            // Mostly transparent pixels say little about the colour seen, so they are left out.
            if (p.a < 128) continue;
            int grey = (p.r + p.g + p.b) / 3;
            lightest = std::max(lightest, grey);
            darkest = std::min(darkest, grey);
        }
    return {lightest, darkest};
}

// A window of the common controls over the window background, drawn in
// one appearance.
CGImageRef drawControls(const NSAppearanceName& name) {
    auto window = NSWindow::create({{0, 0}, {320, 130}});
    window->setAppearance(NSAppearance::appearanceNamed(name));
    auto content = std::make_shared<NSView>(CGRect{{0, 0}, {320, 130}});
    window->setContentView(content);
    auto label = NSTextField::labelWithString("Memory pressure");
    label->setFrame({{10, 100}, {150, 20}});
    auto button = NSButton::buttonWithTitle("Settings", nullptr, nullptr);
    button->setFrame({{170, 96}, {100, 28}});
    auto check = NSButton::checkboxWithTitle("Launch at login", nullptr, nullptr);
    check->setFrame({{10, 70}, {200, 20}});
    auto field = std::make_shared<NSTextField>(CGRect{{10, 40}, {300, 22}});
    field->setPlaceholderString("Search");
    auto secure = std::make_shared<NSSecureTextField>(CGRect{{10, 10}, {300, 22}});
    secure->setStringValue("hunter2");
    // The element type is spelled out because the pointers have different types, and a plain
    // braced list would give auto nothing to deduce.
    for (auto v : std::initializer_list<std::shared_ptr<NSView>>{label, button, check, field, secure})
        content->addSubview(v);
    // Drawing happens at once here, so the snapshot that follows holds the finished controls.
    window->display();
    return window->snapshot();
}

TEST(AppearancePictures, ControlsFollowTheLightAndDarkAppearances) {
    auto light = drawControls(NSAppearanceNameAqua);
    auto dark = drawControls(NSAppearanceNameDarkAqua);
    zrtest::savePNG(light, "controls-light");
    zrtest::savePNG(dark, "controls-dark");
    const CGRect labelText{{12, 103}, {100, 14}};
    // Glyph strokes are thin and have soft edges, so the text is judged by one extreme only: the
    // darkest pixel in the light picture and the lightest in the dark one. The other extreme
    // belongs to the background.
    auto [lightMax, lightMin] = lightAndDark(light, labelText, 130);
    auto [darkMax, darkMin] = lightAndDark(dark, labelText, 130);
    EXPECT_LT(lightMin, 90) << "the label's text is dark in the light appearance";
    EXPECT_GT(darkMax, 170) << "the label's text is light in the dark appearance";
    // The inside of the empty check box follows the appearance too.
    const CGRect box{{15, 76}, {6, 6}};
    // Here the opposite ends are tested, which covers the whole area: if even the darkest pixel is
    // above 230, all those counted are bright, and if even the lightest is below 130, all are
    // dark.
    EXPECT_GT(lightAndDark(light, box, 130).second, 230);
    EXPECT_LT(lightAndDark(dark, box, 130).first, 130);
    EXPECT_FALSE(zrtest::imagesMatch(light, dark, 8));
}

}  // namespace
