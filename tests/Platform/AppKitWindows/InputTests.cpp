// Input from the server reaching the views: clicks at screen points in
// unflipped and flipped trees, dragging a window by its background, the
// wheel, tracking areas, keys with the platform's codes and characters,
// and the global and local monitors.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <algorithm>

#include "AppKit/NSButton.h"
#include "AppKit/NSTrackingArea.h"
#include "Dispatch/DispatchQueue.h"
#include "Platform/AppKitViews/ViewTesting.h"

namespace x11test {
namespace {

// A second X client moves the pointer and presses buttons and keys, and the tests check what
// arrives at the views, windows and event monitors. A typical test builds a window, waits until it
// is viewable, acts through the client, then uses waitFor until the expected record appears. Views
// write down what they receive, as text in a RecordingView or as fields in small view classes of
// the test. Where nothing should arrive, settle comes before the check, since there is no event to
// wait for. Screen points count up from the bottom and root pixels down from the top, so most
// positions pass through rootX and rootY.
constexpr NSEventModifierFlags kArrowFlags = NSEventModifierFlagFunction | NSEventModifierFlagNumericPad;

using InputTest = WindowSystemTest;
using viewtest::RecordingView;

// Root pixel of a screen point on the 800-pixel-high test screen (scale 1).
int rootX(double x) { return static_cast<int>(x); }
// For example, y = 135 becomes row 665.
int rootY(double y) { return static_cast<int>(800 - y); }

// Matches a whole entry anywhere in the log, since other entries may stand before or after it.
bool contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// One click and the log line it should produce; flipped applies to the content view and its child
// alike.
struct ClickCase {
    bool flipped;
    CGPoint screenPoint;
    std::string expected;
};

TEST_F(InputTest, AClickAtAScreenPointReachesTheViewUnderIt) {
    // In the first case the click is at (25, 35) in the window, and less the child's origin (20,
    // 30) that is (5, 5). In the second it is 165 up, so 35 down from the top of the 200-point
    // content, and again 5 into the child.
    const ClickCase cases[] = {
        // Window (100, 100, 200, 200); child at (20, 30, 50, 40) in its superview.
        {false, {125, 135}, "child:down@5,5"},     // unflipped: 30 up from the bottom
        {true, {125, 265}, "child:down@5,5"},      // flipped: 30 down from the top
        {false, {250, 250}, "content:down@150,150"},
        {true, {250, 250}, "content:down@150,50"},
    };
    for (const auto& c : cases) {
        auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
        auto content = RecordingView::make({{0, 0}, {200, 200}}, "content", c.flipped);
        auto child = RecordingView::make({{20, 30}, {50, 40}}, "child", c.flipped);
        // Both views write to one log, so a search in it finds the click whichever view got it.
        child->log = content->log;
        content->addSubview(child);
        w->setContentView(content);
        w->orderFront();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
        client->moveTo(rootX(c.screenPoint.x), rootY(c.screenPoint.y));
        client->click(1);
        EXPECT_TRUE(waitFor([&] { return contains(*content->log, c.expected); }))
            << (c.flipped ? "flipped " : "unflipped ") << c.expected;
        // The mouse location is in screen points and is the same for flipped and unflipped views.
        EXPECT_DOUBLE_EQ(NSEvent::mouseLocation().x, c.screenPoint.x);
        EXPECT_DOUBLE_EQ(NSEvent::mouseLocation().y, c.screenPoint.y);
        // Each case puts its window at the same place, so this one leaves the screen before the
        // next is shown.
        w->orderOut();
        settle();
    }
}

TEST_F(InputTest, PressesCountClicksAndReleasesGoToThePressedView) {
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    struct Counter : NSView {
        using NSView::NSView;
        std::vector<long> counts;
        int ups = 0;
        void mouseDown(const std::shared_ptr<NSEvent>& e) override { counts.push_back(e->clickCount()); }
        void mouseUp(const std::shared_ptr<NSEvent>&) override { ++ups; }
    };
    auto view = std::make_shared<Counter>(CGRect{{0, 0}, {100, 100}});
    w->contentView()->addSubview(view);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    client->moveTo(rootX(150), rootY(150));
    client->click(1);
    client->click(1);
    ASSERT_TRUE(waitFor([&] { return view->counts.size() == 2; }));
    // Two quick clicks at one place count as 1 and then 2.
    EXPECT_EQ(view->counts, (std::vector<long>{1, 2}));
    // Released outside the view: it still gets the release.
    client->press(1);
    client->moveTo(rootX(280), rootY(280));
    client->release(1);
    // Two releases belong to the clicks. The third ends the press that was moved to (180, 180) in
    // the window, outside the 100 by 100 view.
    ASSERT_TRUE(waitFor([&] { return view->ups == 3; }));
}

TEST_F(InputTest, TheWheelScrollsTheViewUnderThePointer) {
    struct Scroller : NSView {
        using NSView::NSView;
        std::vector<std::pair<double, double>> deltas;
        void scrollWheel(const std::shared_ptr<NSEvent>& e) override { deltas.emplace_back(e->deltaX(), e->deltaY()); }
    };
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = std::make_shared<Scroller>(CGRect{{0, 0}, {200, 200}});
    w->setContentView(view);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    client->moveTo(rootX(200), rootY(200));
    // X reports the wheel as buttons 4 to 7: up, down, left, right. Each click becomes one scroll
    // event of size one on one axis, with up and left positive.
    for (unsigned button : {4u, 5u, 6u, 7u}) client->click(button);
    ASSERT_TRUE(waitFor([&] { return view->deltas.size() == 4; }));
    using D = std::pair<double, double>;
    EXPECT_EQ(view->deltas, (std::vector<D>{{0, 1}, {0, -1}, {1, 0}, {-1, 0}}));
}

TEST_F(InputTest, EnteringAndLeavingTheWindowDrivesTrackingAreas) {
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = RecordingView::make({{50, 50}, {100, 100}}, "tile");
    // With NSTrackingInVisibleRect the area follows the visible part of the view, so the empty
    // rectangle given is not used. NSTrackingActiveAlways is needed as the window is never made
    // key here.
    view->addTrackingArea(std::make_shared<NSTrackingArea>(
        CGRect{}, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingInVisibleRect, view));
    w->contentView()->addSubview(view);
    // The pointer starts outside the window, so that the later move is what enters the area.
    client->moveTo(0, 0);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    // Screen point (200, 200) is (100, 100) in the window and (50, 50) in the tile, whose origin
    // is (50, 50).
    client->moveTo(rootX(200), rootY(200));
    ASSERT_TRUE(waitFor([&] { return contains(*view->log, "tile:entered@50,50"); }));
    // Straight out of the window: the area is left.
    client->moveTo(rootX(600), rootY(600));
    ASSERT_TRUE(waitFor([&] { return view->log->size() == 2; }));
    // rfind from position 0 can only match at the start, so this compares the beginning and leaves
    // the position after it open.
    EXPECT_EQ(view->log->back().rfind("tile:exited", 0), 0u) << view->log->back();
}

TEST_F(InputTest, AWindowMovableByItsBackgroundFollowsADrag) {
    auto w = make({{400, 100}, {200, 100}}, NSWindowStyleMaskTitled | NSWindowStyleMaskFullSizeContentView);
    w->setMovableByWindowBackground(true);
    auto button = std::make_shared<NSButton>(CGRect{{0, 0}, {50, 50}});
    w->contentView()->addSubview(button);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    // This is (100, 80) in the window, clear of the button, which ends at (50, 50).
    client->moveTo(rootX(500), rootY(180));
    client->press(1);
    client->moveTo(rootX(530), rootY(160));
    client->release(1);
    // The pointer goes 30 right and 20 down, so the origin goes from (400, 100) to (430, 80).
    ASSERT_TRUE(waitFor([&] { return w->frame().origin.x == 430; }));
    EXPECT_DOUBLE_EQ(w->frame().origin.y, 80);
    settle();
    // The frame is what the application believes; this asks for the X window's own rectangle. Its
    // top row is 800 - 80 - 100 = 620.
    EXPECT_EQ(rootRect(xid(w)), (X11Rect{430, 800 - 80 - 100, 200, 100}));
    // A press on a control does not move the window.
    client->moveTo(rootX(440), rootY(90));
    // With the origin now at (430, 80) this is (10, 10) in the window, inside the button. Had the
    // window followed, its x would be 460.
    client->press(1);
    client->moveTo(rootX(470), rootY(60));
    client->release(1);
    settle();
    EXPECT_DOUBLE_EQ(w->frame().origin.x, 430);
}

// Key events as the first responder sees them.
struct KeyLog : NSView {
    using NSView::NSView;
    // A plain NSView refuses to be first responder, and then the keys would not come here.
    bool acceptsFirstResponder() override { return true; }
    struct Entry {
        NSEventType type;
        std::uint16_t code;
        std::string characters, ignoring;
        NSEventModifierFlags flags;
        bool repeat;
    };
    std::vector<Entry> entries;
    // Presses, releases and modifier changes go into one list, so their order is checked along
    // with their content.
    void record(const std::shared_ptr<NSEvent>& e) {
        // The mask drops device-dependent bits, so the flags can be compared exactly with the
        // named modifiers.
        entries.push_back({e->type(), e->keyCode(), e->characters(), e->charactersIgnoringModifiers(),
                           e->modifierFlags() & NSEventModifierFlagDeviceIndependentFlagsMask, e->isARepeat()});
    }
    void keyDown(const std::shared_ptr<NSEvent>& e) override { record(e); }
    void keyUp(const std::shared_ptr<NSEvent>& e) override { record(e); }
    void flagsChanged(const std::shared_ptr<NSEvent>& e) override { record(e); }
};

TEST_F(InputTest, KeysArriveWithThePlatformsCodesAndCharacters) {
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = std::make_shared<KeyLog>(CGRect{{0, 0}, {200, 200}});
    w->setContentView(view);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(view));
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    settle();
    // X key codes are evdev codes plus 8.
    constexpr unsigned A = 38, Shift = 50, Control = 37, Return = 36, Left = 113, Backspace = 22;
    auto tap = [&](unsigned k) { client->keyDown(k), client->keyUp(k); };
    tap(A);
    client->keyDown(Shift);
    tap(A);
    client->keyUp(Shift);
    client->keyDown(Control);
    tap(A);
    client->keyUp(Control);
    tap(Return);
    tap(Left);
    tap(Backspace);
    client->keyDown(A);
    {
        // The server repeating the held key: a second press, no release.
        XEvent ev{};
        ev.xkey.type = KeyPress;
        ev.xkey.display = client->display();
        ev.xkey.window = xid(w);
        ev.xkey.root = client->root();
        ev.xkey.keycode = A;
        ev.xkey.same_screen = True;
        // The event goes straight to the window, to clients that selected key presses on it, and
        // is not passed on to parent windows. A press with no release before it is what should be
        // seen as a repeat.
        XSendEvent(client->display(), xid(w), False, KeyPressMask, &ev);
        // The server must have handled the repeat before the release is sent.
        client->sync();
    }
    client->keyUp(A);
    // Each tap gives two entries and each modifier change one: 2 for A, 4 with Shift, 4 with
    // Control, 6 for the three other keys, and 3 for the held A make 19.
    ASSERT_TRUE(waitFor([&] { return view->entries.size() == 19; })) << view->entries.size();

    using T = NSEventType;
    const auto S = NSEventModifierFlagShift, C = NSEventModifierFlagControl;
    // Control changes only the characters, "a" to "\x01", while the string ignoring modifiers
    // stays "a". Shift changes both to "A". A modifier's press already carries its flag and its
    // release no longer does.
    struct Want {
        T type;
        std::uint16_t code;
        std::string characters, ignoring;
        NSEventModifierFlags flags;
        bool repeat;
    } want[] = {
        {T::keyDown, 0x00, "a", "a", 0, false},
        {T::keyUp, 0x00, "a", "a", 0, false},
        {T::flagsChanged, 0x38, "", "", S, false},
        {T::keyDown, 0x00, "A", "A", S, false},
        {T::keyUp, 0x00, "A", "A", S, false},
        {T::flagsChanged, 0x38, "", "", 0, false},
        {T::flagsChanged, 0x3B, "", "", C, false},
        {T::keyDown, 0x00, "\x01", "a", C, false},
        {T::keyUp, 0x00, "\x01", "a", C, false},
        {T::flagsChanged, 0x3B, "", "", 0, false},
        {T::keyDown, 0x24, "\r", "\r", 0, false},
        {T::keyUp, 0x24, "\r", "\r", 0, false},
        // Arrows carry the function and numeric-pad flags, as the platform's do.
        {T::keyDown, 0x7B, "\xEF\x9C\x82", "\xEF\x9C\x82", kArrowFlags, false},
        {T::keyUp, 0x7B, "\xEF\x9C\x82", "\xEF\x9C\x82", kArrowFlags, false},
        {T::keyDown, 0x33, "\x7f", "\x7f", 0, false},
        {T::keyUp, 0x33, "\x7f", "\x7f", 0, false},
        {T::keyDown, 0x00, "a", "a", 0, false},
        {T::keyDown, 0x00, "a", "a", 0, true},
        {T::keyUp, 0x00, "a", "a", 0, false},
    };
    const auto& got = view->entries;
    // The wait above made sure of 19 entries, as many as there are rows here, so the index stays
    // in range.
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(got[i].type, want[i].type);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].characters, want[i].characters);
        EXPECT_EQ(got[i].ignoring, want[i].ignoring);
        EXPECT_EQ(got[i].flags, want[i].flags);
        EXPECT_EQ(got[i].repeat, want[i].repeat);
    }
}

TEST_F(InputTest, GlobalMonitorsSeeOtherClientsAndLocalMonitorsSeeOurs) {
    ::Window other = client->makeWindow(800, 100, 200, 200);
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));

    std::vector<std::shared_ptr<NSEvent>> global, local;
    auto g = NSEvent::addGlobalMonitorForEventsMatchingMask(
        NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown, [&](const auto& e) { global.push_back(e); });
    auto l = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown,
                                                           [&](const auto& e) {
                                                               local.push_back(e);
                                                               // What a local monitor returns is what gets
                                                               // delivered; returning the event lets it go on to
                                                               // its window.
                                                               return e;
                                                           });
    // Gives the new monitors time to take effect before any input is sent.
    settle();
    client->moveTo(900, 200);  // on the other client's window
    client->click(3);
    ASSERT_TRUE(waitFor([&] { return global.size() == 1; }));
    EXPECT_EQ(global[0]->type(), NSEventType::rightMouseDown);
    // An event from another program has no window of ours, so its location is in screen points:
    // row 200 becomes y = 600.
    EXPECT_EQ(global[0]->window(), nullptr);
    EXPECT_DOUBLE_EQ(global[0]->locationInWindow().x, 900);
    EXPECT_DOUBLE_EQ(global[0]->locationInWindow().y, 800 - 200);
    EXPECT_TRUE(local.empty());

    client->moveTo(rootX(150), rootY(150));  // on our window
    client->click(1);
    ASSERT_TRUE(waitFor([&] { return local.size() == 1; }));
    EXPECT_EQ(local[0]->window(), w);
    settle();
    // Our own click had time to show up here and did not; the one entry is still the click on the
    // other client.
    EXPECT_EQ(global.size(), 1u);

    // Releases were not asked for.
    client->moveTo(900, 200);
    client->press(1);
    client->release(1);
    ASSERT_TRUE(waitFor([&] { return global.size() == 2; }));
    settle();
    EXPECT_EQ(global.size(), 2u);
    EXPECT_EQ(global[1]->type(), NSEventType::leftMouseDown);

    // The monitors write to local vectors, so they must be removed before the test returns.
    NSEvent::removeMonitor(g);
    NSEvent::removeMonitor(l);
    // The pointer is still over the other client's window, where a global monitor left in place
    // would see this click.
    client->click(1);
    settle();
    EXPECT_EQ(global.size(), 2u);
    XDestroyWindow(client->display(), other);
}

TEST_F(InputTest, GlobalKeyMonitorsSeeKeysTypedIntoOtherClients) {
    ::Window other = client->makeWindow(800, 100, 200, 200);
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = std::make_shared<KeyLog>(CGRect{{0, 0}, {200, 200}});
    w->setContentView(view);
    w->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    std::vector<std::shared_ptr<NSEvent>> global;
    auto token = NSEvent::addGlobalMonitorForEventsMatchingMask(NSEventMaskKeyDown,
                                                                [&](const auto& e) { global.push_back(e); });
    settle();
    // Keys go to the window with the focus, not to the one under the pointer.
    XSetInputFocus(client->display(), other, RevertToParent, CurrentTime);
    client->sync();
    client->keyDown(38);  // A
    client->keyUp(38);
    // The mask asks for presses only, so the press and release of A give one event.
    ASSERT_TRUE(waitFor([&] { return global.size() == 1; }));
    EXPECT_EQ(global[0]->type(), NSEventType::keyDown);
    EXPECT_EQ(global[0]->keyCode(), 0x00);
    EXPECT_EQ(global[0]->characters(), "a");
    EXPECT_EQ(global[0]->window(), nullptr);
    // Typed into our window: the window has it, the global monitor not.
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(view));
    // The keys are sent only once the server names our window as the focus. Sent sooner, they
    // would still go to the other client, and the global monitor would count them.
    ASSERT_TRUE(waitFor([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy(), &focus, &revert);
        return focus == xid(w);
    }));
    client->keyDown(38);
    client->keyUp(38);
    ASSERT_TRUE(waitFor([&] { return view->entries.size() == 2; }));
    settle();
    EXPECT_EQ(global.size(), 1u);
    NSEvent::removeMonitor(token);
    XDestroyWindow(client->display(), other);
}

TEST_F(InputTest, AModalSessionKeepsInputFromOtherWindows) {
    auto behind = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto content = RecordingView::make({{0, 0}, {200, 200}}, "behind");
    behind->setContentView(content);
    behind->orderFront();
    auto dialog = make<NSPanel>({{400, 100}, {200, 100}}, NSWindowStyleMaskTitled);
    auto dialogView = RecordingView::make({{0, 0}, {200, 100}}, "dialog");
    dialog->setContentView(dialogView);
    ASSERT_TRUE(waitFor([&] { return viewable(xid(behind)); }));

    // The user clicks the window behind, then the dialog; the dialog's
    // click ends the session with a code.
    bool clickedBehind = false;
    // runModalForWindow blocks, so the clicks are queued beforehand and happen inside the session.
    // The second one is at (50, 50) in the dialog.
    DispatchQueue::main()->async([&] {
        client->moveTo(rootX(150), rootY(150));
        client->click(1);
        client->moveTo(rootX(450), rootY(150));
        client->click(1);
        clickedBehind = true;
    });
    auto token = NSEvent::addLocalMonitorForEventsMatchingMask(NSEventMaskLeftMouseDown, [&](const auto& e) {
        // Only a click in the dialog ends the session. The event is returned all the same, so the
        // dialog's view still gets the click that closed it.
        if (e->window() == dialog) NSApp()->stopModalWithCode(1001);
        return e;
    });
    // The dialog was not ordered front before; running the session shows it. The call returns the
    // code given to stopModalWithCode.
    NSModalResponse response = NSApp()->runModalForWindow(dialog);
    NSEvent::removeMonitor(token);
    EXPECT_TRUE(clickedBehind);
    EXPECT_EQ(response, 1001);
    EXPECT_TRUE(contains(*dialogView->log, "dialog:down@50,50"));
    // The click behind was sent before the one that ended the session, and its window still got
    // nothing.
    EXPECT_TRUE(content->log->empty());
    EXPECT_EQ(NSApp()->modalWindow(), nullptr);
    // Afterwards the window behind takes clicks again.
    client->moveTo(rootX(150), rootY(150));
    client->click(1);
    EXPECT_TRUE(waitFor([&] { return contains(*content->log, "behind:down@50,50"); }));
}

}  // namespace
}  // namespace x11test
