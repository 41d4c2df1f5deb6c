// Windows under real window managers: children keep to their parents in
// the stacking order, windows that draw their own title area are moved by
// it, resized at their edges, miniaturized and shown full screen through
// the window manager with its buttons, and see-through windows get a visual
// with alpha while a compositor runs and are shaped to what they draw
// without one.
#include "WindowSystemTesting.h"

#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSViewController.h"
#include "Support/Drawing/ImageTesting.h"

#include <X11/extensions/shape.h>

#include <array>
#include <future>

namespace {

using zrtest::WindowManager;

using x11test::FillView;

// A window that draws its own title area, with every button.
constexpr NSWindowStyleMask kOwnTitleArea = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                            NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable |
                                            NSWindowStyleMaskFullSizeContentView;

class UnderWindowManager : public x11test::WindowSystemTest {
protected:
    void TearDown() override {
        if (client) WindowSystemTest::TearDown();
    }
    static X11WindowPeer* peer(const std::shared_ptr<NSWindow>& w) { return dynamic_cast<X11WindowPeer*>(w->peer()); }
    static ::Window top(const std::shared_ptr<NSWindow>& w) { return peer(w) ? peer(w)->topLevel() : 0; }
    // The window is where the window system says it is (a window manager
    // places and frames it in its own time).
    bool placed(const std::shared_ptr<NSWindow>& w) {
        return viewable(xid(w)) && rootRect(xid(w)) == x().geometry().pixelsFromPoints(w->frame());
    }
    // A key window that draws its own title area over content of one colour.
    std::shared_ptr<NSWindow> ownTitleAreaWindow(CGColor fill) {
        auto w = make({{200, 300}, {320, 220}}, kOwnTitleArea);
        w->setTitlebarAppearsTransparent(true);
        w->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {320, 220}}, fill));
        w->makeKeyAndOrderFront();
        return w;
    }
    // A window as the program's detail window is: see-through, drawing its
    // own title area over its content, sized by its content's controller
    // after it was made empty, with a minimum size, centred; its content
    // fills it with one colour.
    std::shared_ptr<NSWindow> detailLikeWindow(CGSize size) {
        auto w = make(CGRectZero, kOwnTitleArea);
        w->setTitlebarAppearsTransparent(true);
        w->setTitleVisibility(NSWindowTitleVisibility::hidden);
        w->setBackgroundColor(NSColor::clearColor());
        w->setOpaque(false);
        auto controller = std::make_shared<NSViewController>();
        auto content = std::make_shared<FillView>(CGRect{{0, 0}, size}, CGColor{0.3, 0.5, 0.7, 0.9});
        content->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        controller->setView(content);
        w->setContentViewController(controller);
        w->setMovableByWindowBackground(true);
        w->setMinSize(size);
        w->center();
        return w;
    }
    // The extent and the area (pixels) of a window's bounding shape.
    static std::pair<X11Rect, long> shapeOf(::Window w) {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(dpy(), w, ShapeBounding, &count, &ordering);
        long x0 = 0, y0 = 0, x1 = 0, y1 = 0, area = 0;
        for (int i = 0; i < count; ++i) {
            const XRectangle& r = rects[i];
            if (i == 0 || r.x < x0) x0 = r.x;
            if (i == 0 || r.y < y0) y0 = r.y;
            if (i == 0 || r.x + r.width > x1) x1 = r.x + r.width;
            if (i == 0 || r.y + r.height > y1) y1 = r.y + r.height;
            area += long{r.width} * r.height;
        }
        if (rects) XFree(rects);
        return {X11Rect{x0, y0, x1 - x0, y1 - y0}, area};
    }
};

class EachWindowManager : public UnderWindowManager, public testing::WithParamInterface<WindowManager> {
protected:
    void SetUp() override { setUpUnder(GetParam()); }
    bool managing() const { return GetParam() != WindowManager::none; }
};

TEST_P(EachWindowManager, ChildrenStayAboveOrBelowTheirParents) {
    // The program's own panel with its boxes under it and a tip over it.
    auto panel = make<NSPanel>({{600, 400}, {200, 150}}, NSWindowStyleMaskNonactivatingPanel);
    panel->setLevel(NSStatusWindowLevel);
    auto under = make({{600, 400}, {200, 150}});
    auto over = make({{620, 420}, {60, 30}});
    panel->orderFront();
    panel->addChildWindow(under, NSWindowBelow);
    panel->addChildWindow(over, NSWindowAbove);
    // A managed window with a tip of the program's over it.
    auto titled = make({{100, 300}, {300, 200}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    titled->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {300, 200}}, CGColor{0, 0, 1, 1}));
    titled->makeKeyAndOrderFront();
    auto tip = make({{120, 320}, {80, 24}});
    titled->addChildWindow(tip, NSWindowAbove);
    ASSERT_TRUE(waitFor([&] { return placed(titled) && viewable(xid(tip)) && viewable(xid(under)); }));
    settle();

    for (std::shared_ptr<NSWindow> w : {std::shared_ptr<NSWindow>(panel), under, over, tip}) {
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(w), &a));
        EXPECT_TRUE(a.override_redirect);
    }
    auto ordered = [&] {
        int u = stackIndex(dpy(), top(under)), p = stackIndex(dpy(), top(panel)), o = stackIndex(dpy(), top(over));
        int t = stackIndex(dpy(), top(titled)), c = stackIndex(dpy(), top(tip));
        return u >= 0 && u < p && p < o && t >= 0 && t < c && c < u;
    };
    EXPECT_TRUE(waitFor(ordered));

    // A click raises the managed window (a window manager restacks its
    // frame): its tip stays over it, the panel over both.
    auto [x0, y0] = rootCentre(titled->contentView());
    client->moveTo(x0 + 100, y0 + 60);
    client->click(1);
    settle();
    EXPECT_TRUE(waitFor(ordered));

    // Children move with their parent.
    X11Rect before = rootRect(xid(tip));
    titled->setFrameOrigin({150, 280});
    ASSERT_TRUE(waitFor([&] { return rootRect(xid(tip)).x == before.x + 50; }));
    EXPECT_EQ(rootRect(xid(tip)).y, before.y + 20);
}

TEST_P(EachWindowManager, AChildBelowShowsThroughItsSeeThroughParentEachTimeItIsShown) {
    // A see-through panel, half white, over a red child below it, as the
    // program's panel lies over its boxes. Each time they are shown the
    // parent is on the screen (and has drawn) before its child comes back
    // under it, whose pixels have not changed since it was last shown.
    auto panel = make<NSPanel>({{600, 400}, {200, 150}}, NSWindowStyleMaskNonactivatingPanel);
    panel->setLevel(NSStatusWindowLevel);
    panel->setBackgroundColor(NSColor::clearColor());
    panel->setOpaque(false);
    panel->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {200, 150}}, CGColor{1, 1, 1, 0.5}));
    auto under = make({{600, 400}, {200, 150}});
    under->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {200, 150}}, CGColor{1, 0, 0, 1}));
    auto [cx, cy] = rootCentre(panel->contentView());
    auto pinkOnScreen = [&] {
        auto p = zrtest::pixelAt(zrtest::captureWindow(client->display(), client->root()), cx, cy);
        return p.r > 240 && std::abs(p.g - 128) < 16 && std::abs(p.b - 128) < 16;
    };
    for (int round = 1; round <= 2; ++round) {
        panel->orderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(panel)); })) << "round " << round;
        settle();
        panel->addChildWindow(under, NSWindowBelow);
        ASSERT_TRUE(waitFor([&] { return viewable(xid(under)); })) << "round " << round;
        settle();
        EXPECT_TRUE(waitFor(pinkOnScreen)) << "round " << round;

        panel->removeChildWindow(under);
        under->orderOut();
        panel->orderOut();
        ASSERT_TRUE(waitFor([&] { return !viewable(xid(panel)) && !viewable(xid(under)); }));
        settle();
    }
}

TEST_P(EachWindowManager, AnOwnTitleAreaMovesTheWindowAndItsButtonsWork) {
    auto w = ownTitleAreaWindow({0.2, 0.4, 0.8, 1});
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    settle();
    // No frame of the window manager's: the window draws the title area.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy(), top(w), &a));
    EXPECT_EQ(a.width, rootRect(xid(w)).width);
    EXPECT_EQ(a.height, rootRect(xid(w)).height);

    auto close = w->standardWindowButton(NSWindowButton::closeButton);
    auto mini = w->standardWindowButton(NSWindowButton::miniaturizeButton);
    auto zoom = w->standardWindowButton(NSWindowButton::zoomButton);
    ASSERT_TRUE(close && mini && zoom);
    EXPECT_TRUE(CGRectContainsRect(w->titlebarRect(), close->convertRectToView(close->bounds(), nullptr)));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(),
                                      std::string("own-titlebar-") + zrtest::windowManagerName(GetParam())));
    // The close button is drawn: the screen under it is not the content's
    // blue.
    auto shot = zrtest::captureWindow(client->display(), client->root());
    auto [bx, by] = rootCentre(close);
    auto p = zrtest::pixelAt(shot, bx, by);
    EXPECT_FALSE(std::abs(p.r - 51) < 8 && std::abs(p.g - 102) < 8 && std::abs(p.b - 204) < 8);

    // A drag on the title area moves the window.
    CGPoint origin = w->frame().origin;
    X11Rect px = rootRect(xid(w));
    drag(static_cast<int>(px.x + px.width / 2), static_cast<int>(px.y + 10), 60, 40);
    ASSERT_TRUE(waitFor([&] { return std::abs(w->frame().origin.x - (origin.x + 60)) <= 1; }))
        << w->frame().origin.x;
    EXPECT_NEAR(w->frame().origin.y, origin.y - 40, 1);
    ASSERT_TRUE(waitFor([&] { return placed(w); }));

    if (managing()) {
        // Its right edge resizes it, through the window manager.
        CGFloat width = w->frame().size.width;
        px = rootRect(xid(w));
        drag(static_cast<int>(px.x + px.width - 2), static_cast<int>(px.y + px.height / 2), 50, 0);
        EXPECT_TRUE(waitFor([&] { return std::abs(w->frame().size.width - (width + 50)) <= 2; }))
            << w->frame().size.width;
        ASSERT_TRUE(waitFor([&] { return placed(w); }));
    }

    // The zoom button: full screen and back, with the notices.
    int entered = 0, exited = 0;
    auto centre = NSNotificationCenter::defaultCenter();
    auto o1 = centre->addObserverForName(NSWindowDidEnterFullScreenNotification, Any(), nullptr,
                                         [&](const NSNotificationPtr&) { ++entered; });
    auto o2 = centre->addObserverForName(NSWindowDidExitFullScreenNotification, Any(), nullptr,
                                         [&](const NSNotificationPtr&) { ++exited; });
    CGRect normal = w->frame();
    auto [zx, zy] = rootCentre(zoom);
    client->moveTo(zx, zy);
    client->click(1);
    ASSERT_TRUE(waitFor([&] { return CGRectEqualToRect(w->frame(), NSScreen::mainScreen()->frame()); }))
        << w->frame().size.width << "x" << w->frame().size.height;
    EXPECT_EQ(entered, 1);
    EXPECT_TRUE(w->styleMask() & NSWindowStyleMaskFullScreen);
    settle();
    std::tie(zx, zy) = rootCentre(zoom);
    client->moveTo(zx, zy);
    client->click(1);
    ASSERT_TRUE(waitFor([&] { return CGRectEqualToRect(w->frame(), normal); }))
        << w->frame().origin.x << "," << w->frame().origin.y << " " << w->frame().size.width;
    EXPECT_EQ(exited, 1);
    centre->removeObserver(o1.get());
    centre->removeObserver(o2.get());
    ASSERT_TRUE(waitFor([&] { return placed(w); }));

    // The miniaturize button iconifies it through the window manager;
    // without one the window stays.
    auto [mx, my] = rootCentre(mini);
    client->moveTo(mx, my);
    client->click(1);
    if (managing()) {
        EXPECT_TRUE(waitFor([&] { return w->isMiniaturized() && !viewable(xid(w)); }));
    } else {
        settle();
        EXPECT_FALSE(w->isMiniaturized());
        EXPECT_TRUE(viewable(xid(w)));
    }
}

TEST_P(EachWindowManager, ALabelOnTheBackdropDragsTheWindowAsTheBackdropDoesAButtonDoesNot) {
    auto w = detailLikeWindow({400, 300});
    // A title on the backdrop, a button with a title of its own, a field.
    auto title = NSTextField::labelWithString("Processor (8 cores)");
    title->setFont(NSFont::systemFontOfSize(15));
    title->sizeToFit();
    title->setFrameOrigin({20, 240});
    auto button = std::make_shared<NSButton>(CGRect{{20, 40}, {160, 40}});
    auto buttonTitle = NSTextField::labelWithString("Free Up");
    buttonTitle->setFrameOrigin({10, 10});
    button->addSubview(buttonTitle);
    auto field = std::make_shared<NSTextField>(CGRect{{220, 40}, {160, 24}});
    for (const std::shared_ptr<NSView>& v : std::initializer_list<std::shared_ptr<NSView>>{title, button, field})
        w->contentView()->addSubview(v);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    settle();

    // Dragged by its title's words, the window follows, on the server too.
    CGPoint origin = w->frame().origin;
    X11Rect before = rootRect(xid(w));
    auto [tx, ty] = rootCentre(title);
    drag(tx, ty, 50, 30);
    ASSERT_TRUE(waitFor([&] { return std::abs(w->frame().origin.x - (origin.x + 50)) <= 1; }))
        << zrtest::windowManagerName(GetParam()) << " " << w->frame().origin.x;
    EXPECT_NEAR(w->frame().origin.y, origin.y - 30, 1);
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    EXPECT_EQ(rootRect(xid(w)).x, before.x + 50);
    EXPECT_EQ(rootRect(xid(w)).y, before.y + 30);

    // A drag that starts on the button, on the button's own title or in
    // the field leaves it where it is.
    for (const std::shared_ptr<NSView>& v : std::initializer_list<std::shared_ptr<NSView>>{button, buttonTitle, field}) {
        X11Rect at = rootRect(xid(w));
        CGPoint now = w->frame().origin;
        auto [x0, y0] = rootCentre(v);
        drag(x0, y0, 50, 30);
        settle();
        EXPECT_EQ(rootRect(xid(w)), at) << v->className();
        EXPECT_EQ(w->frame().origin.x, now.x) << v->className();
        EXPECT_EQ(w->frame().origin.y, now.y) << v->className();
    }
}

TEST_P(EachWindowManager, FullScreenAndBackRestoresAWindowThatIsNotResizable) {
    // A framed window of a fixed size with a green button of its own that
    // toggles full screen, as the component gallery's window has.
    auto w = make({{200, 250}, {360, 235}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    auto green = NSButton::buttonWithTitle("Full screen", nullptr, [](NSObject&, const std::shared_ptr<NSControl>& b) {
        if (auto window = b->window()) window->toggleFullScreen();
    });
    green->setTarget(green);
    green->setFrame({{20, 20}, {120, 30}});
    w->contentView()->addSubview(green);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    settle();
    CGRect normal = w->frame();
    X11Rect px = rootRect(xid(w));
    auto pressGreen = [&] {
        auto [gx, gy] = rootCentre(green);
        client->moveTo(gx, gy);
        client->click(1);
    };
    auto fullScreenState = [&] {
        auto states = atomList(xid(w), "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
    };

    pressGreen();
    ASSERT_TRUE(waitFor([&] { return CGRectEqualToRect(w->frame(), NSScreen::mainScreen()->frame()) && placed(w); }))
        << w->frame().size.width << "x" << w->frame().size.height;
    EXPECT_EQ(fullScreenState(), managing());
    settle();

    pressGreen();
    EXPECT_TRUE(waitFor([&] { return CGRectEqualToRect(w->frame(), normal) && placed(w) && !fullScreenState(); }))
        << w->frame().size.width << "x" << w->frame().size.height << " full screen state " << fullScreenState();
    settle();
    X11Rect after = rootRect(xid(w));
    EXPECT_EQ(after.width, px.width);
    EXPECT_EQ(after.height, px.height);
    EXPECT_FALSE(w->styleMask() & NSWindowStyleMaskFullScreen);
    // Still held to its own size.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy(), xid(w), &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, px.width);
    EXPECT_EQ(hints.max_width, px.width);
    EXPECT_EQ(hints.min_height, px.height);
    EXPECT_EQ(hints.max_height, px.height);
}

INSTANTIATE_TEST_SUITE_P(Desktops, EachWindowManager,
                         testing::Values(WindowManager::none, WindowManager::xfwm4Compositing, WindowManager::xfwm4,
                                         WindowManager::openbox),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(zrtest::windowManagerName(info.param));
                         });

TEST(StandardWindowButtons, OnlyWindowsThatDrawTheirTitleAreaHaveThem) {
    auto own = NSWindow::create({{0, 0}, {200, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                                          NSWindowStyleMaskFullSizeContentView);
    auto framed = NSWindow::create({{0, 0}, {200, 100}}, NSWindowStyleMaskTitled);
    auto bare = NSWindow::create({{0, 0}, {200, 100}});
    for (auto kind : {NSWindowButton::closeButton, NSWindowButton::miniaturizeButton, NSWindowButton::zoomButton}) {
        EXPECT_TRUE(own->standardWindowButton(kind));
        EXPECT_FALSE(framed->standardWindowButton(kind));
        EXPECT_FALSE(bare->standardWindowButton(kind));
    }
    // Enabled as the style allows.
    EXPECT_TRUE(own->standardWindowButton(NSWindowButton::closeButton)->isEnabled());
    EXPECT_FALSE(own->standardWindowButton(NSWindowButton::miniaturizeButton)->isEnabled());
    EXPECT_FALSE(own->standardWindowButton(NSWindowButton::zoomButton)->isEnabled());
    // Hidden buttons are not hit; the title area lies at the top.
    auto close = own->standardWindowButton(NSWindowButton::closeButton);
    CGRect r = close->convertRectToView(close->bounds(), nullptr);
    CGPoint mid{CGRectGetMidX(r), CGRectGetMidY(r)};
    EXPECT_EQ(own->hitTest(mid), close);
    close->setHidden(true);
    EXPECT_NE(own->hitTest(mid), close);
    EXPECT_EQ(own->titlebarRect().origin.y, 100 - NSWindow::kTitlebarHeight);
}

class WithoutCompositor : public UnderWindowManager {
protected:
    void SetUp() override { setUpUnder(WindowManager::none); }
};

TEST_F(WithoutCompositor, ClearPartsOfAWindowShowWhatIsBehindIt) {
    // Another application's white window, and over it ours: clear but for a
    // red square in its middle, and a nearly clear one (as a heads-up
    // display's background is) beside it.
    ::Window behind = client->makeWindow(100, 100, 400, 200);
    auto w = make({{0, 0}, {200, 200}});
    w->setOpaque(false);
    w->setBackgroundColor(NSColor::clearColor());
    w->contentView()->addSubview(std::make_shared<FillView>(CGRect{{75, 75}, {50, 50}}, CGColor{1, 0, 0, 1}));
    auto faint = make({{0, 0}, {200, 200}});
    faint->setOpaque(false);
    faint->setBackgroundColor(NSColor::whiteColor()->colorWithAlphaComponent(0.001));
    X11Rect root{100, 100, 200, 200};
    w->setFrame(x().geometry().pointsFromPixels(root), false);
    faint->setFrame(x().geometry().pointsFromPixels({300, 100, 200, 100}), false);
    w->orderFront();
    faint->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)) && viewable(xid(faint)); }));
    settle();
    EXPECT_FALSE(peer(w)->hasAlpha());
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "clear-parts"));
    auto shot = zrtest::captureWindow(client->display(), client->root());
    auto white = [](zrtest::Pixel p) { return p.r == 255 && p.g == 255 && p.b == 255; };
    EXPECT_TRUE(white(zrtest::pixelAt(shot, 110, 110)));
    EXPECT_TRUE(white(zrtest::pixelAt(shot, 290, 290)));
    EXPECT_TRUE(white(zrtest::pixelAt(shot, 400, 150)));
    auto red = zrtest::pixelAt(shot, 200, 200);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    // A press on the clear parts is still the window's, as where a
    // compositor shows them; a window that ignores the mouse lets it through.
    auto reachesBehind = [&](int px, int py) {
        client->moveTo(px, py);
        client->click(1);
        client->sync();
        XEvent ev;
        bool reached = false;
        while (XCheckTypedWindowEvent(client->display(), behind, ButtonPress, &ev)) reached = true;
        return reached;
    };
    EXPECT_FALSE(reachesBehind(110, 110));
    EXPECT_FALSE(reachesBehind(200, 200));
    EXPECT_TRUE(reachesBehind(450, 250));
    auto tip = make(x().geometry().pointsFromPixels({420, 220, 60, 60}));
    tip->setIgnoresMouseEvents(true);
    tip->contentView()->addSubview(std::make_shared<FillView>(CGRect{{0, 0}, {60, 60}}, CGColor{0, 0, 1, 1}));
    tip->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(tip)); }));
    EXPECT_TRUE(reachesBehind(450, 250));
    // Made opaque on an opaque background, the window shows whole again.
    w->setOpaque(true);
    w->setBackgroundColor(NSColor::blackColor());
    settle();
    shot = zrtest::captureWindow(client->display(), client->root());
    EXPECT_FALSE(white(zrtest::pixelAt(shot, 110, 110)));
    XDestroyWindow(client->display(), behind);
    client->sync();
}

TEST_F(WithoutCompositor, WindowsChangeVisualAsACompositorComesAndGoes) {
    std::string why;
    ASSERT_TRUE(zrtest::useWindowManager(WindowManager::xfwm4, &why)) << why;
    auto see = make({{300, 300}, {120, 80}});
    see->setOpaque(false);
    see->setBackgroundColor(NSColor::clearColor());
    see->contentView()->addSubview(std::make_shared<FillView>(CGRect{{10, 10}, {40, 40}}, CGColor{0, 1, 0, 1}));
    auto solid = make({{500, 300}, {120, 80}});
    see->orderFront();
    solid->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(see)) && viewable(xid(solid)); }));
    auto depth = [&](const std::shared_ptr<NSWindow>& w) {
        XWindowAttributes a{};
        XGetWindowAttributes(dpy(), xid(w), &a);
        return a.depth;
    };
    EXPECT_EQ(depth(see), 24);

    ASSERT_TRUE(zrtest::useWindowManager(WindowManager::xfwm4Compositing, &why)) << why;
    ASSERT_TRUE(waitFor([&] { return x().hasCompositor() && viewable(xid(see)) && depth(see) == 32; }));
    EXPECT_EQ(depth(solid), 24);
    EXPECT_TRUE(see->isVisible());

    ASSERT_TRUE(zrtest::useWindowManager(WindowManager::xfwm4, &why)) << why;
    ASSERT_TRUE(waitFor([&] { return !x().hasCompositor() && viewable(xid(see)) && depth(see) == 24; }));
}

TEST_F(WithoutCompositor, TheTitleAreaButtonsShowTheirGlyphsUnderThePointer) {
    auto w = ownTitleAreaWindow({0.9, 0.9, 0.9, 1});
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    settle();
    std::shared_ptr<NSButton> buttons[] = {w->standardWindowButton(NSWindowButton::closeButton),
                                           w->standardWindowButton(NSWindowButton::miniaturizeButton),
                                           w->standardWindowButton(NSWindowButton::zoomButton)};
    // Pixels of a button's glyph colour (dark, of the button's hue).
    zrtest::Pixel glyph[] = {{118, 52, 51, 255}, {153, 88, 1, 255}, {1, 100, 0, 255}};
    // Per button, the pixels of its glyph's colour around its middle.
    auto glyphPixels = [&] {
        auto shot = zrtest::captureWindow(client->display(), client->root());
        std::array<int, 3> counts{};
        int half = static_cast<int>(x().scale() * NSWindow::kTitlebarHeight / 4);
        for (int i = 0; i < 3; ++i) {
            auto [cx, cy] = rootCentre(buttons[i]);
            for (int py = cy - half; py <= cy + half; ++py)
                for (int px = cx - half; px <= cx + half; ++px) {
                    auto p = zrtest::pixelAt(shot, px, py);
                    if (std::abs(p.r - glyph[i].r) < 40 && std::abs(p.g - glyph[i].g) < 40 &&
                        std::abs(p.b - glyph[i].b) < 40)
                        ++counts[static_cast<std::size_t>(i)];
                }
        }
        return counts;
    };
    // Away from the buttons: plain discs.
    auto [ax, ay] = rootCentre(w->contentView());
    client->moveTo(ax, ay);
    settle();
    EXPECT_EQ(glyphPixels(), (std::array<int, 3>{0, 0, 0}));
    // Over any of them, the whole row shows its glyphs.
    auto [mx, my] = rootCentre(buttons[1]);
    client->moveTo(mx, my);
    std::array<int, 3> seen{};
    EXPECT_TRUE(waitFor([&] {
        seen = glyphPixels();
        return seen[0] >= 4 && seen[1] >= 4 && seen[2] >= 4;
    })) << seen[0] << " " << seen[1] << " " << seen[2];
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "title-buttons-hover"));
    // And hides them when the pointer leaves.
    client->moveTo(ax, ay);
    EXPECT_TRUE(waitFor([&] { return glyphPixels() == std::array<int, 3>{0, 0, 0}; }));
}

class UnderOpenbox : public UnderWindowManager {
protected:
    void SetUp() override { setUpUnder(WindowManager::openbox); }
};

TEST_F(UnderOpenbox, ASeeThroughWindowIsShapedToAllItDraws) {
    // Without a compositor the window is shaped to what it draws: all of
    // it, from its first showing on and after it is made larger, even when
    // a part of it is drawn again before a busy window manager shows it
    // (the title area lit as the window becomes key, a reading updated).
    auto w = detailLikeWindow({400, 300});
    auto reading = std::make_shared<FillView>(CGRect{{20, 20}, {60, 20}}, CGColor{0.9, 0.2, 0.2, 1});
    w->contentView()->addSubview(reading);
    ASSERT_TRUE(zrtest::pauseWindowManager(true));
    w->makeKeyAndOrderFront();
    reading->setNeedsDisplay(true);
    settle();
    ASSERT_TRUE(zrtest::pauseWindowManager(false));
    ASSERT_TRUE(waitFor([&] { return placed(w); }));
    settle();
    ASSERT_FALSE(peer(w)->hasAlpha());
    auto whole = [&] {
        X11Rect px = rootRect(xid(w));
        auto [extent, area] = shapeOf(xid(w));
        return extent == X11Rect{0, 0, px.width, px.height} && area == px.width * px.height;
    };
    auto describe = [&] {
        auto [extent, area] = shapeOf(xid(w));
        X11Rect px = rootRect(xid(w));
        return std::to_string(px.width) + "x" + std::to_string(px.height) + " shaped " +
               std::to_string(extent.width) + "x" + std::to_string(extent.height) + " area " + std::to_string(area);
    };
    EXPECT_TRUE(waitFor(whole)) << describe();
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "detail-like-openbox"));
    w->setFrame({w->frame().origin, {460, 340}}, true);
    EXPECT_TRUE(waitFor([&] { return placed(w) && whole(); })) << describe();
}

class UnderCompositingXfwm4 : public UnderWindowManager {
protected:
    void SetUp() override { setUpUnder(WindowManager::xfwm4Compositing); }
};

// Replaces the running window manager by `wm` while the program serves its
// main run loop, as it would, since the replacement waits for the windows.
bool replaceWindowManager(WindowManager wm, std::string* why) {
    auto replaced = std::async(std::launch::async, [&] { return zrtest::useWindowManager(wm, why); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (replaced.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    return replaced.get();
}

TEST_F(UnderCompositingXfwm4, AWindowStaysShownWhenTheWindowManagerIsReplacedWithOrWithoutCompositor) {
    auto w = detailLikeWindow({400, 300});
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return placed(w) && peer(w)->hasAlpha(); }));
    settle();
    // `xfwm4 --replace --compositor=off` while the program runs on, and back
    // with the compositor: each time the window is made again for the other
    // visual while the window manager that it asks to show it is leaving.
    for (auto wm : {WindowManager::xfwm4, WindowManager::xfwm4Compositing}) {
        std::string why;
        ASSERT_TRUE(replaceWindowManager(wm, &why)) << why;
        bool composited = wm == WindowManager::xfwm4Compositing;
        EXPECT_TRUE(waitFor([&] {
            return x().hasCompositor() == composited && peer(w)->hasAlpha() == composited && placed(w);
        })) << zrtest::windowManagerName(wm) << ": viewable " << viewable(xid(w)) << " alpha " << peer(w)->hasAlpha();
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(UnderCompositingXfwm4, AMinimisedWindowStaysMinimisedWhenTheWindowManagerIsReplacedWithOrWithoutCompositor) {
    auto w = detailLikeWindow({400, 300});
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return placed(w) && peer(w)->hasAlpha(); }));
    settle();
    // Minimised with its own button.
    auto [mx, my] = rootCentre(w->standardWindowButton(NSWindowButton::miniaturizeButton));
    client->moveTo(mx, my);
    client->click(1);
    ASSERT_TRUE(waitFor([&] { return w->isMiniaturized() && !viewable(xid(w)); }));
    auto iconic = [&] {
        Atom wmState = XInternAtom(dpy(), "WM_STATE", False), type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long state = -1;
        if (XGetWindowProperty(dpy(), xid(w), wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count >= 1)
            state = reinterpret_cast<long*>(data)[0];
        if (data) XFree(data);
        return state == IconicState;
    };
    ASSERT_TRUE(iconic());
    // `xfwm4 --replace --compositor=off`, and back with the compositor: each
    // time the window is made again for the other visual, and stays an icon.
    for (auto wm : {WindowManager::xfwm4, WindowManager::xfwm4Compositing}) {
        std::string why;
        ASSERT_TRUE(replaceWindowManager(wm, &why)) << why;
        bool composited = wm == WindowManager::xfwm4Compositing;
        // Made again for the new visual, and the window manager holds it as
        // an icon.
        EXPECT_TRUE(waitFor([&] {
            return x().hasCompositor() == composited && peer(w)->hasAlpha() == composited && iconic();
        }))
            << zrtest::windowManagerName(wm) << ": viewable " << viewable(xid(w)) << " alpha " << peer(w)->hasAlpha()
            << " iconic " << iconic();
        settle();
        EXPECT_FALSE(viewable(xid(w))) << zrtest::windowManagerName(wm);
        EXPECT_TRUE(iconic()) << zrtest::windowManagerName(wm);
        EXPECT_TRUE(w->isMiniaturized());
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "minimised-after-replacement"));
}

}  // namespace
