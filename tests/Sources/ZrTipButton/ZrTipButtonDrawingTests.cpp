// The tip button as drawn: its template image in the tint of the moment.
#include <gtest/gtest.h>

#include <string>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSWindow.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrTipButton/ZrTipButton.h"

namespace {

// A 16-point template image: a filled square.
std::shared_ptr<NSImage> squareIcon() {
    auto image = NSImage::initWithSize({16, 16});
    image->lockFocus();
    NSGraphicsContext::currentContext()->CGContext()->setFillColor({0, 0, 0, 1});
    NSGraphicsContext::currentContext()->CGContext()->fill({{2, 2}, {12, 12}});
    image->unlockFocus();
    image->setTemplate(true);
    return image;
}

TEST(TipButtonDrawing, TheImageShowsInTheSecondaryTintAndTheAccentOnHover) {
    auto window = NSWindow::create({{0, 0}, {40, 40}});
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto button = ZrTipButton::create(squareIcon(), std::nullopt, nullptr, std::nullopt, true, false);
    button->setFrame({{8, 8}, {24, 24}});
    window->contentView()->addSubview(button);

    window->display();
    auto idle = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(idle, "tip-button-idle"));
    button->mouseEntered(nullptr);
    window->display();
    auto hovered = window->snapshot();
    ASSERT_TRUE(zrtest::savePNG(hovered, "tip-button-hover"));

    // Idle: the square in a grey; hovered: in the accent blue.
    auto grey = zrtest::pixelAt(idle, 20, 20);
    EXPECT_GT(grey.a, 60);
    EXPECT_NEAR(grey.r, grey.b, 12);
    EXPECT_NEAR(grey.g, grey.b, 12);
    auto accent = zrtest::pixelAt(hovered, 20, 20);
    EXPECT_GT(accent.a, 200);
    EXPECT_GT(accent.b, accent.r + 60);
    // Outside the square nothing is drawn.
    EXPECT_LT(zrtest::pixelAt(idle, 9, 9).a, 10);
    EXPECT_LT(zrtest::pixelAt(hovered, 9, 9).a, 10);
    button->hideTip();
}

}  // namespace
