// Windows and panels as X windows: mapping, geometry, stacking by level,
// child windows, window-manager hints, and what they show.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <algorithm>
#include <cmath>

#include <X11/extensions/shape.h>

#include "AppKit/NSColor.h"
#include "AppKit/NSGraphicsContext.h"
#include "Support/Drawing/ImageTesting.h"

namespace x11test {
namespace {

using WindowTest = WindowSystemTest;

TEST_F(WindowTest, AWindowGetsAnXWindowWhenFirstOrderedIn) {
    // make() also enters the window in the fixture's list, and TearDown orders out and drops
    // everything there before it disconnects, so a test that fails halfway needs no cleanup of its
    // own.
    auto w = make({{100, 200}, {300, 150}}, NSWindowStyleMaskTitled);
    EXPECT_EQ(xid(w), 0u);  // nothing on the server before it is shown
    w->orderFront();
    ASSERT_NE(xid(w), 0u);
    EXPECT_EQ(w->windowNumber(), static_cast<long>(xid(w)));
    // The id is there as soon as orderFront returns, but the map state is asked of the server, so
    // the run loop is served until the window is viewable. rootRect below is read after that.
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    // Bottom-left points to top-left pixels on an 800-pixel-high screen.
    EXPECT_EQ(rootRect(xid(w)), (X11Rect{100, 800 - 200 - 150, 300, 150}));
    w->orderOut();
    settle();
    // viewable() is false for an unmapped window and also for an id of 0, so this holds whether or
    // not the peer keeps its X window after orderOut.
    EXPECT_FALSE(viewable(xid(w)));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, MovingAndSizingFollowsOnTheServerAndBack) {
    auto w = make({{10, 10}, {200, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    // First direction, from the application to the server: the top edge lands on pixel row 800 -
    // 300 - 120 = 380.
    w->setFrame({{400, 300}, {250, 120}}, true);
    settle();
    EXPECT_EQ(rootRect(xid(w)), (X11Rect{400, 800 - 300 - 120, 250, 120}));
    // Moved by someone else (a window manager, the user): the window learns
    // its new frame.
    XMoveWindow(client->display(), xid(w), 50, 60);
    // The round trip makes sure the server has carried out the move before the wait starts. The
    // application still learns of it through its own connection, which is read while waitFor turns
    // the run loop.
    client->sync();
    ASSERT_TRUE(waitFor([&] { return w->frame().origin.x == 50; }));
    // The top edge is now pixel row 60 and the height still 120, so the bottom edge in points is
    // 800 - 60 - 120 = 620. A move from outside must not disturb the size.
    EXPECT_DOUBLE_EQ(w->frame().origin.y, 800 - 60 - 120);
    EXPECT_DOUBLE_EQ(w->frame().size.width, 250);
}

TEST_F(WindowTest, HigherLevelsStackAboveNormalWindows) {
    auto panel = make<NSPanel>({{100, 100}, {200, 200}}, NSWindowStyleMaskBorderless | NSWindowStyleMaskNonactivatingPanel);
    panel->setLevel(NSStatusWindowLevel);
    auto normal = make({{150, 150}, {200, 200}}, NSWindowStyleMaskTitled);
    panel->orderFront();
    normal->makeKeyAndOrderFront();  // brought front later, but a lower level
    settle();
    // stackIndex looks among the root's direct children and gives -1 for a window that is not
    // there. Without the two assertions below, a missing normal window would let p > n pass for
    // the wrong reason.
    int p = stackIndex(dpy(), xid(panel)), n = stackIndex(dpy(), xid(normal));
    ASSERT_GE(p, 0);
    ASSERT_GE(n, 0);
    EXPECT_GT(p, n);
    // Within one level the window brought front last is on top.
    auto other = make({{160, 160}, {100, 100}}, NSWindowStyleMaskTitled);
    // From the bottom the order is now normal, other, panel. Ordering normal front again swaps the
    // lower two, so the rule about the last one raised is checked in both directions.
    other->orderFront();
    settle();
    EXPECT_GT(stackIndex(dpy(), xid(other)), stackIndex(dpy(), xid(normal)));
    EXPECT_LT(stackIndex(dpy(), xid(other)), stackIndex(dpy(), xid(panel)));
    normal->orderFront();
    settle();
    EXPECT_GT(stackIndex(dpy(), xid(normal)), stackIndex(dpy(), xid(other)));
}

TEST_F(WindowTest, HintsCarryTitleTypeAndState) {
    auto titled = make({{0, 0}, {100, 100}}, NSWindowStyleMaskTitled);
    // The dash is written as its UTF-8 bytes, so the comparison with _NET_WM_NAME below is byte
    // for byte.
    titled->setTitle("Detail \xe2\x80\x93 CPU");
    titled->orderFront();
    auto panel = make<NSPanel>({{0, 0}, {100, 100}}, NSWindowStyleMaskNonactivatingPanel);
    panel->setLevel(NSStatusWindowLevel);
    panel->orderFront();
    auto menu = make({{0, 0}, {100, 100}});
    menu->setLevel(NSPopUpMenuWindowLevel);
    menu->orderFront();
    settle();

    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    // The length of 64 counts 32-bit units, so up to 256 bytes of title are read. AnyPropertyType
    // accepts the property whatever its type, and data stays null when the window has no such
    // property, which the assertion catches before the string is built.
    XGetWindowProperty(dpy(), xid(titled), XInternAtom(dpy(), "_NET_WM_NAME", False), 0, 64, False, AnyPropertyType,
                       &type, &format, &count, &after, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "Detail \xe2\x80\x93 CPU");
    XFree(data);

    EXPECT_EQ(atomList(xid(titled), "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
    EXPECT_EQ(atomList(xid(panel), "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
    EXPECT_EQ(atomList(xid(menu), "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU"});
    // The state is a list in no promised order, so each atom is searched for instead of comparing
    // whole lists. atomList returns an empty list for an absent property too, so the check on the
    // titled window accepts either a missing or an empty _NET_WM_STATE.
    auto panelState = atomList(xid(panel), "_NET_WM_STATE");
    EXPECT_NE(std::find(panelState.begin(), panelState.end(), "_NET_WM_STATE_ABOVE"), panelState.end());
    EXPECT_NE(std::find(panelState.begin(), panelState.end(), "_NET_WM_STATE_SKIP_TASKBAR"), panelState.end());
    EXPECT_TRUE(atomList(xid(titled), "_NET_WM_STATE").empty());
    // Menus are not managed at all.
    XWindowAttributes a;
    XGetWindowAttributes(dpy(), xid(menu), &a);
    EXPECT_TRUE(a.override_redirect);
    XGetWindowAttributes(dpy(), xid(titled), &a);
    EXPECT_FALSE(a.override_redirect);

    // An accessory application keeps every window off the taskbar.
    NSApp()->setActivationPolicy(NSApplicationActivationPolicy::accessory);
    // The state is read while the policy is accessory, and the policy is put back before the
    // checks, because NSApp() is shared and the setting would carry over into later tests. The
    // titled window is already on the screen, so the change has to reach existing windows.
    settle();
    auto state = atomList(xid(titled), "_NET_WM_STATE");
    NSApp()->setActivationPolicy(NSApplicationActivationPolicy::regular);
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_PAGER"), state.end());
}

TEST_F(WindowTest, ChildWindowsMoveAndOrderWithTheirParent) {
    auto parent = make<NSPanel>({{300, 300}, {200, 200}});
    auto below = make({{300, 300}, {200, 200}});
    auto above = make({{320, 320}, {50, 50}});
    parent->addChildWindow(below, NSWindowBelow);
    parent->addChildWindow(above, NSWindowAbove);
    EXPECT_FALSE(below->isVisible());  // the parent is not shown yet
    // The children are not ordered in by the test: showing the parent has to show both and put
    // each on its side of the parent.
    parent->orderFront();
    settle();
    ASSERT_TRUE(viewable(xid(below)));
    ASSERT_TRUE(viewable(xid(above)));
    int b = stackIndex(dpy(), xid(below)), p = stackIndex(dpy(), xid(parent)), a = stackIndex(dpy(), xid(above));
    EXPECT_LT(b, p);
    EXPECT_LT(p, a);

    // Another window brought front does not come between parent and children.
    auto stranger = make({{310, 310}, {100, 100}});
    stranger->orderFront();
    settle();
    EXPECT_GT(stackIndex(dpy(), xid(stranger)), stackIndex(dpy(), xid(above)));
    parent->orderFront();
    settle();
    b = stackIndex(dpy(), xid(below)), p = stackIndex(dpy(), xid(parent)), a = stackIndex(dpy(), xid(above));
    // Exact neighbours are required here, where the first check accepted a gap. Raising the parent
    // must lift the whole group over the stranger, giving stranger, below, parent, above from the
    // bottom.
    EXPECT_EQ(p, b + 1);
    EXPECT_EQ(a, p + 1);

    // The parent moves by (+100, -50) from (300, 300), and each child keeps its offset: below goes
    // to (400, 250) and above from (320, 320) to (420, 270). The top edge of above is then row 800
    // - 270 - 50 = 480.
    parent->setFrameOrigin({400, 250});
    settle();
    EXPECT_EQ(below->frame().origin.x, 400);
    EXPECT_EQ(below->frame().origin.y, 250);
    EXPECT_EQ(above->frame().origin.x, 420);
    EXPECT_EQ(rootRect(xid(above)), (X11Rect{420, 800 - 270 - 50, 50, 50}));
    // Borderless, the children are placed by the program: no window
    // manager's rule for transients stacks them.
    Window transientFor = 0;
    // XGetTransientForHint returns zero when the window has no WM_TRANSIENT_FOR property.
    EXPECT_FALSE(XGetTransientForHint(dpy(), xid(above), &transientFor));
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(above), &attrs));
    EXPECT_TRUE(attrs.override_redirect);

    parent->orderOut();
    settle();
    EXPECT_FALSE(viewable(xid(below)));
    EXPECT_FALSE(viewable(xid(above)));
    EXPECT_FALSE(above->isVisible());

    // Once removed, above keeps the place of the last move it shared with its parent, although the
    // parent goes to the origin.
    parent->removeChildWindow(above);
    parent->setFrameOrigin({0, 0});
    EXPECT_EQ(above->frame().origin.x, 420);  // no longer follows
    EXPECT_EQ(above->parentWindow(), nullptr);
}

TEST_F(WindowTest, TheWindowShowsItsDrawingAndRedrawsOnlyWhatChanged) {
    auto w = make({{200, 200}, {120, 80}}, NSWindowStyleMaskTitled);
    auto left = std::make_shared<FillView>(CGRect{{0, 0}, {60, 80}}, CGColor{1, 0, 0, 1});
    auto right = std::make_shared<FillView>(CGRect{{60, 0}, {60, 40}}, CGColor{0, 0, 1, 1});
    w->contentView()->addSubview(left);
    w->contentView()->addSubview(right);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    settle();
    auto shot = zrtest::captureWindow(client->display(), xid(w));
    ASSERT_TRUE(shot);
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(w), "titled-window"));
    // Image pixels count from the top left. The left view covers columns 0 to 59 over all 80 rows,
    // the right one columns 60 to 119 and rows 40 to 79, so the three samples fall in red, in blue
    // and in the uncovered upper right.
    auto red = zrtest::pixelAt(shot, 10, 10);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.b, 0);
    // The blue view is the lower right quarter (y up): row 79 from the top.
    auto blue = zrtest::pixelAt(shot, 100, 70);
    EXPECT_EQ(blue.b, 255);
    EXPECT_EQ(blue.r, 0);
    // Above the blue view the window background shows.
    auto bg = zrtest::pixelAt(shot, 100, 10);
    EXPECT_GT(bg.r, 200);
    EXPECT_GT(bg.g, 200);

    // Counts are compared with those taken just before, so it does not matter how often showing
    // the window drew the views. settle() runs several turns of the loop, and one setNeedsDisplay
    // must still cause exactly one draw, and none in the neighbour.
    int leftDraws = left->draws, rightDraws = right->draws;
    right->setNeedsDisplay(true);
    settle();
    EXPECT_EQ(right->draws, rightDraws + 1);
    EXPECT_EQ(left->draws, leftDraws);
}

TEST_F(WindowTest, OneScreenshotPerWindowKind) {
    // A borderless panel at the status level with a clear background and a
    // rounded card; without a compositor the standard background shows
    // where the card leaves the window clear.
    auto panel = make<NSPanel>({{40, 400}, {160, 120}}, NSWindowStyleMaskNonactivatingPanel);
    panel->setLevel(NSStatusWindowLevel);
    panel->setOpaque(false);
    panel->setBackgroundColor(NSColor::clearColor());
    panel->setHasShadow(false);
    auto card = std::make_shared<NSView>(CGRect{{10, 10}, {140, 100}});
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(CGColor{0.2, 0.6, 0.3, 1});
    card->layer()->setCornerRadius(15);
    panel->contentView()->addSubview(card);
    panel->orderFront();

    // A titled window with full-size content and our own transparent title
    // bar, moved by its background.
    auto detail = make({{260, 400}, {200, 150}},
                       NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable |
                           NSWindowStyleMaskFullSizeContentView);
    detail->setTitlebarAppearsTransparent(true);
    detail->setBackgroundColor(NSColor::colorWithSRGBRed(0.1, 0.1, 0.3, 1));
    // 120 + 30 = 150, so the stripe fills the top of the content view, where the title bar would
    // be.
    auto stripe = std::make_shared<FillView>(CGRect{{0, 120}, {200, 30}}, CGColor{0.9, 0.7, 0.1, 1});
    detail->contentView()->addSubview(stripe);
    detail->orderFront();

    settle();
    // Parts of a window that another covers read back undefined: the panel
    // is taken before its child covers it.
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(panel), "borderless-panel"));
    auto shot = zrtest::captureWindow(client->display(), xid(panel));
    ASSERT_TRUE(shot);
    auto centre = zrtest::pixelAt(shot, 80, 60);
    // The card's green of 0.6 is 0.6 * 255 = 153 in the image, with two steps allowed for
    // rounding. Pixel (80, 60) is the middle of the 160 by 120 panel and lies on the card.
    EXPECT_NEAR(centre.g, 153, 2);
    // Without a compositor the window shows only where it draws: its shape
    // is the card's.
    Bool boundingShaped = False, clipShaped = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    ASSERT_TRUE(XShapeQueryExtents(dpy(), xid(panel), &boundingShaped, &bx, &by, &bw, &bh, &clipShaped, &cx, &cy, &cw,
                                   &ch));
    EXPECT_TRUE(boundingShaped);
    // The extents are the box around the shape, so the rounded corners do not show in them. The
    // card has a margin of 10 on every side, which gives the same offset from the top as from the
    // bottom.
    EXPECT_EQ((X11Rect{bx, by, bw, bh}), (X11Rect{10, 10, 140, 100}));

    // A child window above the panel.
    auto child = make({{60, 420}, {40, 40}});
    child->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {40, 40}}, CGColor{1, 1, 1, 1}));
    // The child gets no orderFront of its own: joining a panel that is already shown has to put it
    // on the screen, since its picture is taken by its X id below.
    panel->addChildWindow(child, NSWindowAbove);
    settle();

    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(detail), "full-size-content"));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(child), "child-window"));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "screen"));
    // The decoration hint leaves the title bar to us.
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    Atom motif = XInternAtom(dpy(), "_MOTIF_WM_HINTS", False);
    XGetWindowProperty(dpy(), xid(detail), motif, 0, 5, False, motif, &type, &format, &count, &after, &data);
    // The count is checked before the data is indexed, as an absent property gives no items. Xlib
    // hands out format 32 items as C longs, which are 64 bits wide on many systems, so the data is
    // read through long and not a 32-bit type.
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(reinterpret_cast<long*>(data)[2], 0);  // no decorations
    XFree(data);
}

TEST_F(WindowTest, CloseRequestsAskTheDelegate) {
    struct Delegate : NSWindowDelegate {
        bool allow = false;
        int asked = 0, closed = 0;
        bool windowShouldClose(const std::shared_ptr<NSWindow>&) override {
            ++asked;
            return allow;
        }
        void windowWillClose(const std::shared_ptr<NSNotification>&) override { ++closed; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto w = make({{100, 100}, {100, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    w->setDelegate(delegate);
    w->orderFront();
    settle();
    // Asks for a close the way a window manager does, with a WM_PROTOCOLS message that carries
    // WM_DELETE_WINDOW. With an empty event mask the server delivers it to the client that created
    // the window, the application. Atoms belong to the server, so those interned on the second
    // connection mean the same there.
    auto sendDelete = [&] {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = xid(w);
        ev.xclient.message_type = XInternAtom(client->display(), "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(client->display(), "WM_DELETE_WINDOW", False));
        XSendEvent(client->display(), xid(w), False, NoEventMask, &ev);
        client->sync();
    };
    sendDelete();
    // The delegate starts out refusing, so the first request must be asked about and leave the
    // window open. The second, once allow is set, must close it.
    ASSERT_TRUE(waitFor([&] { return delegate->asked == 1; }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(delegate->closed, 0);
    delegate->allow = true;
    sendDelete();
    ASSERT_TRUE(waitFor([&] { return delegate->closed == 1; }));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, ResizeAndMoveReachTheDelegate) {
    struct Delegate : NSWindowDelegate {
        int resized = 0, moved = 0;
        void windowDidResize(const std::shared_ptr<NSNotification>&) override { ++resized; }
        void windowDidMove(const std::shared_ptr<NSNotification>&) override { ++moved; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto w = make({{100, 100}, {100, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
    w->setDelegate(delegate);
    // Set before the window is ordered in, when it has no X window yet, so the minimum has to be
    // kept and written to the size hints read at the end.
    w->setMinSize({80, 60});
    w->orderFront();
    settle();
    XResizeWindow(client->display(), xid(w), 150, 90);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return delegate->resized == 1; }));
    EXPECT_DOUBLE_EQ(w->frame().size.width, 150);
    // The content view is as high as the whole frame, 90, although the style is titled: the title
    // bar takes nothing from the frame.
    EXPECT_DOUBLE_EQ(w->contentView()->frame().size.height, 90);
    // X keeps the top edge where it was, so the bottom-left origin moved too.
    EXPECT_DOUBLE_EQ(w->frame().origin.y, 100 + 100 - 90);
    // The resize also shifted the origin and may have counted as a move, so the count starts from
    // here. There is no settle() before the check: setFrameOrigin must notify the delegate before
    // it returns.
    int moved = delegate->moved;
    w->setFrameOrigin({20, 30});
    EXPECT_EQ(delegate->moved, moved + 1);
    XSizeHints hints{};
    long supplied = 0;
    // The flags tell which fields of the hints are set, so PMinSize is checked along with the
    // numbers.
    XGetWMNormalHints(dpy(), xid(w), &hints, &supplied);
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 80);
    EXPECT_EQ(hints.min_height, 60);
}

TEST_F(WindowTest, CenterPlacesTheWindowOnItsScreen) {
    auto w = make({{0, 0}, {400, 300}}, NSWindowStyleMaskTitled);
    // The window is never ordered in, so centering must work from the screen alone. Across it
    // gives (1280 - 400) / 2 = 440. Upward, two thirds of the free 500 points go below the window,
    // 333 after rounding down, which puts it above the middle.
    w->center();
    EXPECT_DOUBLE_EQ(w->frame().origin.x, (1280 - 400) / 2);
    EXPECT_DOUBLE_EQ(w->frame().origin.y, std::floor((800 - 300) * 2.0 / 3.0));
}

}  // namespace
}  // namespace x11test

namespace x11test {
namespace {

TEST_F(WindowTest, WindowsThatAreNotOpaqueGetAlphaWhenACompositorRuns) {
    // Another client takes the compositing manager's selection.
    Display* c = client->display();
    ::Window owner = client->makeWindow(0, 0, 1, 1);
    Atom selection = XInternAtom(c, "_NET_WM_CM_S0", False);
    // This has to come before the windows are ordered in: their X windows are made then, and an X
    // window's depth cannot change afterwards. Owning the selection is enough to announce a
    // compositor; nothing here blends windows.
    XSetSelectionOwner(c, selection, owner, CurrentTime);
    client->sync();
    auto clear = make({{100, 100}, {80, 60}});
    clear->setOpaque(false);
    clear->setBackgroundColor(NSColor::clearColor());
    auto card = std::make_shared<NSView>(CGRect{{20, 20}, {40, 20}});
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(CGColor{1, 0, 0, 1});
    clear->contentView()->addSubview(card);
    auto opaque = make({{300, 100}, {80, 60}});
    clear->orderFront();
    opaque->orderFront();
    settle();
    XWindowAttributes a;
    XGetWindowAttributes(dpy(), xid(clear), &a);
    // 32 bits are 24 of colour and 8 of alpha. The opaque window shown at the same moment keeps
    // 24, so the choice is made per window and not for the whole application.
    EXPECT_EQ(a.depth, 32);
    XGetWindowAttributes(dpy(), xid(opaque), &a);
    EXPECT_EQ(a.depth, 24);
    // Clear stays clear; the card is opaque red.
    auto shot = zrtest::captureWindow(c, xid(clear));
    ASSERT_TRUE(shot);
    // The card covers columns 20 to 59 and rows 20 to 39 of the 80 by 60 window, so (2, 2) is
    // outside it and (40, 30) is its middle.
    EXPECT_EQ(zrtest::pixelAt(shot, 2, 2).a, 0);
    auto red = zrtest::pixelAt(shot, 40, 30);
    EXPECT_EQ(red.a, 255);
    EXPECT_EQ(red.r, 255);
    // The server is shared between tests, so the selection is given up for the next ones to find
    // no compositor.
    XSetSelectionOwner(c, selection, None, CurrentTime);
    XDestroyWindow(c, owner);
    client->sync();
}

}  // namespace
}  // namespace x11test
