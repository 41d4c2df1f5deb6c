// A tip button's tip in a real window: hovering the button with the
// pointer shows the tip window as a child above the button's window, 8
// points under the button at the pointer's x and inside the screen.
#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <X11/Xutil.h>

#include <string>

#include "Support/Drawing/ImageTesting.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrTipButton/ZrTipButton.h"
#include "ZrTipButton/ZrTipWindow.h"

namespace x11test {
namespace {

class TipWindows : public WindowSystemTest {
protected:
    void TearDown() override {
        if (button) button->hideTip();
        WindowSystemTest::TearDown();
    }
    // A window at `origin` whose flipped content holds the button at
    // (`buttonX`, 30), 24 by 24 points.
    void makeButtonWindow(CGPoint origin, CGFloat buttonX = 20) {
        parent = make({origin, {300, 200}}, NSWindowStyleMaskTitled);
        parent->setContentView(ZrFlipView::create({{0, 0}, {300, 200}}));
        auto image = NSImage::initWithSize({16, 16});
        button = ZrTipButton::create(image, std::string("Open the battery settings"), nullptr, std::nullopt, true, false);
        button->setFrame({{buttonX, 30}, {24, 24}});
        parent->contentView()->addSubview(button);
        parent->makeKeyAndOrderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(parent)); }));
        settle();
    }
    // The button's rectangle on the root window, in pixels.
    X11Rect buttonOnRoot() const {
        CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
        CGRect onScreen = parent->convertRectToScreen(inWindow);
        return x().geometry().pixelsFromPoints(onScreen);
    }
    // Hovers the button at `dx` pixels from its left edge and waits for the tip.
    std::shared_ptr<NSWindow> hover(int dx) {
        X11Rect b = buttonOnRoot();
        // From outside the button straight to the point: the tip goes where
        // the pointer entered.
        client->moveTo(static_cast<int>(b.x) - 10, static_cast<int>(b.y + b.height / 2));
        client->sync();
        settle();
        client->moveTo(static_cast<int>(b.x) + dx, static_cast<int>(b.y + b.height / 2));
        client->sync();
        if (!waitFor([&] { return button->tipWindow() && viewable(xid(button->tipWindow())); })) return nullptr;
        settle();
        return button->tipWindow();
    }

    std::shared_ptr<NSWindow> parent;
    std::shared_ptr<ZrTipButton> button;
};

TEST_F(TipWindows, HoveringShowsTheTipUnderTheButtonAsAChildAboveTheWindow) {
    makeButtonWindow({200, 400});
    auto tip = hover(12);
    ASSERT_TRUE(tip) << "no tip window appeared";
    EXPECT_EQ(tip->parentWindow(), parent);
    EXPECT_EQ(tip->level(), NSNormalWindowLevel);
    EXPECT_TRUE(tip->ignoresMouseEvents());
    EXPECT_FALSE(tip->canBecomeKeyWindow());

    // A child of the button's window, stacked right above it and placed by
    // the program: no window manager decorates, moves or focuses it.
    ::Window transientFor = 0;
    EXPECT_FALSE(XGetTransientForHint(dpy(), xid(tip), &transientFor));
    EXPECT_LT(stackIndex(dpy(), xid(parent)), stackIndex(dpy(), xid(tip)));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(tip), &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(atomList(xid(tip), "_NET_WM_WINDOW_TYPE"), (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"}));

    // Its top edge 8 points under the button, its left edge at the pointer.
    X11Rect b = buttonOnRoot(), t = rootRect(xid(tip));
    EXPECT_EQ(t.y, b.y + b.height + 8);
    EXPECT_EQ(t.x, b.x + 12);
    EXPECT_GT(t.width, 60);

    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(tip), "tip-window"));
    auto shot = zrtest::captureWindow(client->display(), xid(tip));
    ASSERT_TRUE(shot);
    // Some text is drawn: the label's pixels are not all one colour.
    auto first = zrtest::pixelAt(shot, static_cast<int>(t.width / 2), 1);
    bool varied = false;
    for (int x = 4; x < t.width - 4 && !varied; ++x)
        for (int y = 3; y < t.height - 3 && !varied; ++y) {
            auto p = zrtest::pixelAt(shot, x, y);
            varied = std::abs(p.r - first.r) > 60 || std::abs(p.g - first.g) > 60;
        }
    EXPECT_TRUE(varied);

    // Leaving the button takes the tip away.
    client->moveTo(static_cast<int>(b.x) - 40, static_cast<int>(b.y) - 40);
    client->sync();
    auto xTip = xid(tip);
    ASSERT_TRUE(waitFor([&] { return !button->tipWindow(); }));
    EXPECT_FALSE(viewable(xTip));
    EXPECT_TRUE(parent->childWindows().empty());
}

TEST_F(TipWindows, NearTheScreensRightEdgeTheTipStaysFivePointsInside) {
    // The button's right edge 16 points from the screen's right edge.
    makeButtonWindow({zrtest::kXvfbWidth - 310.0, 400}, 270);
    auto tip = hover(20);
    ASSERT_TRUE(tip) << "no tip window appeared";
    X11Rect t = rootRect(xid(tip));
    EXPECT_EQ(t.x + t.width, zrtest::kXvfbWidth - 5);
}

}  // namespace
}  // namespace x11test
