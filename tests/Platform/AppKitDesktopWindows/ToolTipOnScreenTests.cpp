/*
 * Follows a tooltip through its life: the pointer comes to rest on a view, the delay passes, the
 * tip window appears, and it goes when the pointer leaves. Pointer moves are real X events, while
 * the delay runs on a manual clock, so both the event loop and the clock must be driven for the
 * tip to show.
 */
#include "DesktopWindowTesting.h"

#include "AppKit/NSToolTipManager.h"
#include "AppKit/NSToolTipWindow.h"
#include "Dispatch/Clock.h"

namespace {

class ToolTipOnScreen : public joinedtest::DesktopWindowTest {
protected:
    void TearDown() override {
        // The manager is shared by the whole process; its state is cleared while the display is
        // still open.
        NSToolTipManager::shared().reset();
        DesktopWindowTest::TearDown();
    }
};

TEST_F(ToolTipOnScreen, AppearsAfterTheRestBelowThePointerAndGoesWhenItLeaves) {
    // Pixels of a window at (200, 200) on the root, 200 x 100 points.
    auto window = make(CGRectMake(200, zrtest::kXvfbHeight / x().scale() - 300, 200, 100));
    auto view = NSView::create(CGRectMake(0, 0, 200, 100));
    view->setToolTip("Memory in use");
    window->contentView()->addSubview(view);
    window->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
    X11Rect placed = rootRect(xid(window));

    // Installed only once the window is on screen. From here pollFor replaces waitFor, because
    // time stands still until the test advances it.
    ScopedManualClock clock;
    client->moveTo(static_cast<int>(placed.x + 50), static_cast<int>(placed.y + 40));
    client->sync();
    ASSERT_TRUE(pollFor([&] { return NSToolTipManager::shared().toolTipView() == view; }));
    // The view is already chosen, but no tip may show before the delay has passed.
    EXPECT_EQ(NSToolTipManager::shared().visibleToolTipWindow(), nullptr);

    clock.advance(NSToolTipManager::kInitialDelay);
    ASSERT_TRUE(pollFor([&] {
        auto tip = NSToolTipManager::shared().visibleToolTipWindow();
        return tip && viewable(xid(tip));
    }));
    auto tip = NSToolTipManager::shared().visibleToolTipWindow();
    EXPECT_EQ(tip->text(), "Memory in use");
    X11Rect shown = rootRect(xid(tip));
    // The tip's left edge is at the pointer, 50 pixels into the window, and its top is the
    // clearance below it, converted from points to pixels.
    EXPECT_EQ(shown.x, placed.x + 50);
    EXPECT_EQ(shown.y, placed.y + 40 + x11Round(NSToolTipManager::kPointerClearance * x().scale()));
    // Override-redirect: placed where asked, above the window manager's say.
    XWindowAttributes a{};
    XGetWindowAttributes(dpy(), xid(tip), &a);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_TRUE(zrtest::saveWindowPNG(dpy(), DefaultRootWindow(dpy()), "tooltip"));

    client->moveTo(static_cast<int>(placed.x - 30), static_cast<int>(placed.y + 40));
    client->sync();
    ASSERT_TRUE(pollFor([&] { return NSToolTipManager::shared().visibleToolTipWindow() == nullptr; }));
    EXPECT_FALSE(tip->isVisible());
    // The window's own state changes at once; the X server may take a little longer to unmap it.
    EXPECT_TRUE(pollFor([&] { return !viewable(xid(tip)); }));
}

}  // namespace
