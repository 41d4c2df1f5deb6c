// The extensions that need a window system, against a private Xvfb.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Alerts/Alerts.h"
#include "Foundation/NSTimer.h"
#include "Screens/ScreenGeometry.h"
#include "ZrKit/KeyPress.h"
#include "ZrKit/ScreenCoordinates.h"
#include "ZrKit/ScreenMetrics.h"

namespace x11test {
namespace {

// Drives alerts, key presses and screen geometry against a real X server, so clicks arrive as
// server events and not as direct method calls. An alert blocks its caller, so a repeating timer
// watches for the modal panel, and its callback searches the view tree for a button and clicks the
// button's centre through the test client. The key test instead gives a recording view the focus
// and compares each down and up event with a table. In both, input is sent only once the window is
// viewable and settled.
class WindowExtensions : public WindowSystemTest {
protected:
    // Runs `act` with the alert's panel once it shows, from a timer that
    // fires inside the modal session too.
    void whenAlertShown(std::function<void(const std::shared_ptr<NSWindow>&)> act) {
        // The timer repeats because the panel does not exist yet when it is set up. Each tick
        // returns early until a modal window is present, visible and viewable on the server.
        auto timer = NSTimer::timerWithTimeInterval(0.02, true, [this, act](const std::shared_ptr<NSTimer>& t) {
            auto panel = NSApp()->modalWindow();
            if (!panel || !panel->isVisible() || !viewable(xid(panel))) return;
            // Stopped before `settle` and `act`, so that a tick arriving while either of them
            // handles events cannot run `act` a second time.
            t->invalidate();
            settle();
            act(panel);
        });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    }
    // The button of that title among the panel's views.
    static std::shared_ptr<NSButton> button(const std::shared_ptr<NSView>& root, const std::string& title) {
        // The search is depth first and includes the root itself. The title must match exactly,
        // the first match wins, and null means no such button.
        if (auto b = std::dynamic_pointer_cast<NSButton>(root); b && b->title() == title) return b;
        for (auto& sub : root->subviews())
            if (auto found = button(sub, title)) return found;
        return nullptr;
    }
    void click(const std::shared_ptr<NSView>& view) {
        // A null target view means window coordinates, which the window can then turn into screen
        // coordinates.
        CGRect onScreen = view->window()->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
        // Screen y grows upward here but downward on the X server, so a centre 100 above the
        // bottom edge is clicked at kXvfbHeight - 100.
        client->moveTo(static_cast<int>(CGRectGetMidX(onScreen)),
                       static_cast<int>(zrtest::kXvfbHeight - CGRectGetMidY(onScreen)));
        client->click(1);
    }
};

TEST_F(WindowExtensions, AClickOnTheSecondButtonAnswersOne) {
    bool clicked = false;
    whenAlertShown([&](const std::shared_ptr<NSWindow>& panel) {
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(panel), "package-alert"));
        auto later = button(panel->contentView(), "Later");
        ASSERT_TRUE(later);
        click(later);
        clicked = true;
    });
    std::vector<std::pair<int, bool>> answers;
    // The timer has to be scheduled before this call, which runs the modal session. "Later" is the
    // second title, so its zero-based index is 1, and the untouched checkbox gives false.
    zr::show(nullptr, "Update ready", std::string("Install it now?"), nullptr, "Always install updates",
             {"Install", "Later", "Skip"}, [&](int index, bool checked) { answers.emplace_back(index, checked); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, false}}));
}

// Key events as the first responder sees them.
struct KeyLog : NSView {
    using NSView::NSView;
    bool acceptsFirstResponder() override { return true; }
    struct Entry {
        NSEventType type;
        std::uint16_t code;
        std::string characters;
        NSEventModifierFlags flags;
    };
    std::vector<Entry> entries;
    void keyDown(const std::shared_ptr<NSEvent>& e) override { record(e); }
    void keyUp(const std::shared_ptr<NSEvent>& e) override { record(e); }
    void record(const std::shared_ptr<NSEvent>& e) {
        // Only these four modifiers are compared, so other flag bits an event may carry, such as
        // caps lock, do not disturb the result.
        const auto mods = NSEventModifierFlagShift | NSEventModifierFlagControl | NSEventModifierFlagOption |
                          NSEventModifierFlagCommand;
        entries.push_back({e->type(), e->keyCode(), e->characters(), e->modifierFlags() & mods});
    }
};

TEST_F(WindowExtensions, PressesReachTheFocusedWindowsFirstResponder) {
    auto w = make({{100, 100}, {200, 200}}, NSWindowStyleMaskTitled);
    auto view = std::make_shared<KeyLog>(CGRect{{0, 0}, {200, 200}});
    w->setContentView(view);
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(w->makeFirstResponder(view));
    ASSERT_TRUE(waitFor([&] { return viewable(xid(w)); }));
    settle();

    // The expected text follows the modifiers: Shift turns "a" into "A", Control gives the control
    // character 1, and Command leaves "a" as it is.
    struct Case {
        std::uint16_t key;
        std::optional<CGEventFlags> flags;
        std::string characters;
        NSEventModifierFlags modifiers;
    } cases[] = {
        {0x00, std::nullopt, "a", 0},
        {0x00, kCGEventFlagMaskShift, "A", NSEventModifierFlagShift},
        {0x00, kCGEventFlagMaskControl, "\x01", NSEventModifierFlagControl},
        {0x00, kCGEventFlagMaskCommand, "a", NSEventModifierFlagCommand},
        {0x00, kCGEventFlagMaskShift | kCGEventFlagMaskAlternate, "A", NSEventModifierFlagShift | NSEventModifierFlagOption},
        {0x7E, std::nullopt, "\xEF\x9C\x80", 0},  // up arrow: U+F700
        {0x24, std::nullopt, "\r", 0},
    };
    for (const auto& c : cases) {
        view->entries.clear();
        Press(c.key, c.flags);
        // One press must yield exactly a down and an up. The log was cleared for this case, so a
        // count of 2 cannot include events from the case before.
        ASSERT_TRUE(waitFor([&] { return view->entries.size() == 2; })) << c.key << " " << view->entries.size();
        EXPECT_EQ(view->entries[0].type, NSEventType::keyDown);
        EXPECT_EQ(view->entries[1].type, NSEventType::keyUp);
        for (auto& e : view->entries) {
            EXPECT_EQ(e.code, c.key);
            EXPECT_EQ(e.characters, c.characters) << c.key;
            EXPECT_EQ(e.flags, c.modifiers) << c.key;
        }
    }
}

TEST_F(WindowExtensions, TheServersScreen) {
    auto main = NSScreen::mainScreen();
    ASSERT_TRUE(main);
    EXPECT_EQ(zr::width(*main), zrtest::kXvfbWidth);
    EXPECT_EQ(zr::height(*main), zrtest::kXvfbHeight);
    EXPECT_EQ(zr::center(*main).x, zrtest::kXvfbWidth / 2);
    EXPECT_TRUE(zr::displayID(*main).has_value());
    EXPECT_TRUE(zr::isMain(*main));
    EXPECT_EQ(kScreenWidth(), zrtest::kXvfbWidth);
    EXPECT_EQ(kScreenScale(), main->backingScaleFactor());
    CGPoint p = ConvertToBottomLeftCoordinateSystem(CGPoint{10, 100});
    EXPECT_EQ(p.y, zrtest::kXvfbHeight - 100);
}

}  // namespace
}  // namespace x11test
