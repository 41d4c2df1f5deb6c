#include "DesktopWindowTesting.h"

#include <cmath>

#include "AppKit/DesktopAppearance.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSStatusBar.h"
#include "AppKit/NSStatusItem.h"
#include "AppKit/NSTextField.h"

namespace {

using zrtest::kXvfbHeight;
using zrtest::kXvfbWidth;

// A template picture: a disc in a 20 x 20 square.
std::shared_ptr<NSImage> discImage() {
    // Only the disc's coverage matters: a template image is used as a mask, so the black fill does
    // not decide the colour shown.
    auto cg = CGBitmapContextCreate(nullptr, 20, 20, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                    kCGImageAlphaPremultipliedFirst);
    cg->setFillColor(CGColor{0, 0, 0, 1});
    cg->fillEllipse(CGRectMake(3, 3, 14, 14));
    auto image = NSImage::initWithCGImage(cg->makeImage(), {20, 20});
    image->setTemplate(true);
    return image;
}

// What the menu program does on a click: the button's rectangle on screen
// through its window, and a borderless panel opened under it, kept 10 points
// from the screen's right edge.
struct PanelOpener : NSObject {
    static constexpr CGFloat kWidth = 240, kHeight = 160;
    int clicks = 0;
    CGRect buttonFrame{};
    std::shared_ptr<NSPanel> panel;
};

NSControlAction openPanel() {
    return [](NSObject& target, const std::shared_ptr<NSControl>& sender) {
        // The cast is unchecked, so this action may only be set on a button whose target is a
        // PanelOpener.
        auto& opener = static_cast<PanelOpener&>(target);
        ++opener.clicks;
        auto window = sender->window();
        // A failed ASSERT leaves only this lambda, not the test; the test notices through the
        // panel that was never made.
        ASSERT_TRUE(window);
        // Two steps: converting to a null view gives window coordinates, and the window turns
        // those into screen coordinates.
        opener.buttonFrame = window->convertRectToScreen(sender->convertRectToView(sender->bounds(), nullptr));
        CGRect r = opener.buttonFrame;
        CGFloat x = CGRectGetMidX(r) - PanelOpener::kWidth / 2;
        // Centres the panel under the button, then pulls it left if it would come closer than 10
        // points to the right edge. On a screen 1000 wide with a button at 980 to 1000, x starts
        // at 990 - 120 = 870; 870 + 240 exceeds 990, so x becomes 750.
        if (auto screen = window->screen(); screen && x + PanelOpener::kWidth > CGRectGetMaxX(screen->frame()) - 10)
            x = CGRectGetMaxX(screen->frame()) - PanelOpener::kWidth - 10;
        // The y axis points up, so the panel's origin lies its own height plus a gap of 4 below
        // the button's lower edge.
        opener.panel = NSPanel::create(
            CGRectMake(x, CGRectGetMinY(r) - PanelOpener::kHeight - 4, PanelOpener::kWidth, PanelOpener::kHeight),
            NSWindowStyleMaskBorderless | NSWindowStyleMaskNonactivatingPanel);
        opener.panel->setLevel(NSStatusWindowLevel);
        opener.panel->setBackgroundColor(NSColor::windowBackgroundColor());
        auto label = NSTextField::labelWithString("Panel under the status item");
        label->setFrameOrigin({16, PanelOpener::kHeight - 40});
        opener.panel->contentView()->addSubview(label);
        opener.panel->makeKeyAndOrderFront();
    };
}

class StatusItemOnScreen : public joinedtest::DesktopWindowTest {
protected:
    void TearDown() override {
        // The panel and the item go first, while the display and the bus still work; the base
        // class ends both.
        if (opener_ && opener_->panel) opener_->panel->orderOut();
        if (item_) bar_->removeStatusItem(item_);
        item_.reset();
        DesktopWindowTest::TearDown();
    }
    std::shared_ptr<NSStatusBar> bar_;
    std::shared_ptr<NSStatusItem> item_;
    std::shared_ptr<PanelOpener> opener_ = std::make_shared<PanelOpener>();
};

TEST_F(StatusItemOnScreen, TheStandInSitsTopRightAndAClickOpensAPanelUnderIt) {
    // No tray host on the private bus: the stand-in window shows.
    auto connection = connect();
    bar_ = NSStatusBar::create(connection, DesktopAppearance::create(nullptr));
    EXPECT_EQ(bar_->thickness(), NSScreen::menuBarThickness());
    item_ = bar_->statusItemWithLength(NSSquareStatusItemLength);
    item_->button()->setImage(discImage());
    item_->button()->setTarget(opener_);
    item_->button()->setAction(openPanel());
    ASSERT_TRUE(waitFor([&] { return item_->isStandInShown(); }));
    auto standIn = item_->button()->window();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(standIn)); }));

    // The thickness is in points, the rectangle read from the X server in pixels. A square item is
    // therefore a square of this side in the top right corner.
    long side = x11Round(bar_->thickness() * x().scale());
    X11Rect placed = rootRect(xid(standIn));
    EXPECT_EQ(placed, (X11Rect{kXvfbWidth - side, 0, side, side}));

    client->moveTo(static_cast<int>(placed.x + side / 2), static_cast<int>(side / 2));
    client->click(1);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return opener_->clicks == 1; }));
    CGFloat t = bar_->thickness();
    // The same square as seen by the action, in points: at the top of the screen y is the height
    // less the thickness.
    EXPECT_EQ(opener_->buttonFrame, CGRectMake(kXvfbWidth / x().scale() - t, kXvfbHeight / x().scale() - t, t, t));

    ASSERT_TRUE(opener_->panel);
    ASSERT_TRUE(waitFor([&] { return viewable(xid(opener_->panel)); }));
    settle();
    X11Rect panel = rootRect(xid(opener_->panel));
    long width = x11Round(PanelOpener::kWidth * x().scale());
    // The item touches the right edge, so the centred panel would run off the screen and the
    // 10-point limit decides. At a scale of 1 its left edge is the screen width less 250.
    EXPECT_EQ(panel.x, kXvfbWidth - x11Round(10 * x().scale()) - width);
    EXPECT_EQ(panel.y, side + x11Round(4 * x().scale()));
    EXPECT_EQ(panel.width, width);
    EXPECT_TRUE(zrtest::saveWindowPNG(dpy(), DefaultRootWindow(dpy()), "status-item-panel"));
}

TEST_F(StatusItemOnScreen, TrayClickPointsTurnIntoScreenPointsThroughTheDisplay) {
    // Root pixels, top-left origin, to points, bottom-left origin.
    CGPoint p = NSStatusBar::screenPointFromDesktopPoint({100, 10});
    EXPECT_EQ(p, x().geometry().pointFromRootPixel(100, 10));
    // The y axis is flipped before scaling: 10 pixels from the top is the height less 10 from the
    // bottom.
    EXPECT_EQ(p, (CGPoint{100 / x().scale(), (kXvfbHeight - 10) / x().scale()}));
    auto frame = NSStatusBar::mainScreenFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, NSScreen::mainScreen()->frame());
}

TEST_F(StatusItemOnScreen, TheStandInFollowsScreenChanges) {
    auto connection = connect();
    bar_ = NSStatusBar::create(connection, DesktopAppearance::create(nullptr));
    item_ = bar_->statusItemWithLength(NSSquareStatusItemLength);
    ASSERT_TRUE(waitFor([&] { return item_->isStandInShown(); }));
    auto standIn = item_->button()->window();
    CGRect before = standIn->frame();
    // The main screen now reports a smaller frame, as after a resolution change.
    NSStatusBar::setMainScreenFrameProvider([] { return std::optional(CGRectMake(0, 0, 800, 600)); });
    // The provider alone moves nothing; this notice makes the item read the frame again. The move
    // happens during the post, so the frame is checked without waiting.
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeScreenParametersNotification,
                                                                Any());
    CGFloat t = bar_->thickness();
    EXPECT_EQ(standIn->frame(), CGRectMake(800 - t, 600 - t, t, t));
    EXPECT_NE(standIn->frame(), before);
}

}  // namespace
