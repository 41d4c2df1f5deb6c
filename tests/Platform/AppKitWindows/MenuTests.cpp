// Pop-up menus on the display: placement, choosing with the pointer and
// the keyboard, dismissal by Escape and by a press outside.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include "AppKit/NSMenuWindow.h"
#include "Foundation/NSTimer.h"

namespace x11test {
namespace {

class MenuTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        menu = NSMenu::create();
        target = std::make_shared<NSObject>();
        for (const char* title : {"Preferences Setting", "Check Update"}) addItem(title);
        menu->addItem(NSMenuItem::separatorItem());
        addItem("Quit");
    }
    void addItem(const std::string& title) {
        auto item = menu->addItemWithTitle(title, [this, title](NSObject&, const auto&) { chosen.push_back(title); }, "");
        item->setTarget(target);
    }
    // The menu window on the screen, once it is there.
    std::shared_ptr<NSMenuWindow> shownMenu() {
        for (auto& w : NSWindow::allWindows())
            if (auto m = std::dynamic_pointer_cast<NSMenuWindow>(w); m && m->isVisible() && viewable(xid(m))) return m;
        return nullptr;
    }
    // Runs `act` with the menu window once it is shown, from the tracking loop.
    void whenShown(std::function<void(const std::shared_ptr<NSMenuWindow>&)> act) {
        auto timer = NSTimer::timerWithTimeInterval(0.02, true, [this, act](const std::shared_ptr<NSTimer>& t) {
            auto m = shownMenu();
            if (!m) return;
            t->invalidate();
            settle();
            act(m);
        });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    }
    // A shown window of this application with a 24-point button at (250, 10).
    std::shared_ptr<NSView> showButtonWindow() {
        auto w = make({{100, 100}, {300, 200}}, NSWindowStyleMaskTitled);
        auto button = std::make_shared<NSView>(CGRect{{250, 10}, {24, 24}});
        w->contentView()->addSubview(button);
        w->orderFront();
        EXPECT_TRUE(waitFor([&] { return viewable(xid(w)); }));
        return button;
    }
    // Root pixel of the middle of item `index`.
    static std::pair<int, int> itemCentre(const std::shared_ptr<NSMenuWindow>& m, long index) {
        CGRect r = *m->menuView()->itemRects()[static_cast<std::size_t>(index)];
        CGRect onScreen = m->convertRectToScreen(m->menuView()->convertRectToView(r, nullptr));
        return {static_cast<int>(CGRectGetMidX(onScreen)), static_cast<int>(800 - CGRectGetMidY(onScreen))};
    }

    std::shared_ptr<NSMenu> menu;
    std::shared_ptr<NSObject> target;
    std::vector<std::string> chosen;
};

TEST_F(MenuTest, AClickOnAnItemChoosesIt) {
    auto button = showButtonWindow();
    CGRect menuFrame{};
    whenShown([&](const std::shared_ptr<NSMenuWindow>& m) {
        menuFrame = m->frame();
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(m), "pop-up-menu"));
        auto [x, y] = itemCentre(m, 1);
        client->moveTo(x, y);
        settle();
        EXPECT_EQ(m->menuView()->highlightedIndex(), 1);
        client->click(1);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {20, 20}, button));
    EXPECT_EQ(chosen, std::vector<std::string>{"Check Update"});
    // The top-left corner at (20, 20) in the button: screen (370, 130).
    EXPECT_DOUBLE_EQ(menuFrame.origin.x, 370);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(menuFrame), 130);
    EXPECT_DOUBLE_EQ(menuFrame.size.height, NSMenuView::heightForMenu(*menu));
    EXPECT_EQ(shownMenu(), nullptr);
}

TEST_F(MenuTest, LocalMonitorsSeeNothingTheMenuHandles) {
    auto button = showButtonWindow();
    // What a panel that hides on a press elsewhere would watch.
    std::vector<NSEventType> downs, ups;
    auto monitor = NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp, [&](const std::shared_ptr<NSEvent>& e) {
            (e->type() == NSEventType::leftMouseDown ? downs : ups).push_back(e->type());
            return e;
        });

    // A choice: the press and the release on the item are the menu's.
    whenShown([&](const std::shared_ptr<NSMenuWindow>& m) {
        auto [x, y] = itemCentre(m, 1);
        client->moveTo(x, y);
        settle();
        client->click(1);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {20, 20}, button));
    EXPECT_EQ(chosen, std::vector<std::string>{"Check Update"});
    settle();
    EXPECT_TRUE(downs.empty());
    EXPECT_TRUE(ups.empty());

    // A press on this application's other window ends the menu and is the
    // menu's too.
    whenShown([&](const std::shared_ptr<NSMenuWindow>&) {
        client->moveTo(150, 800 - 150);
        client->click(1);
    });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {20, 20}, button));
    settle();
    EXPECT_TRUE(downs.empty());

    // With the menu gone, the monitor sees presses again.
    client->moveTo(150, 800 - 150);
    client->click(1);
    EXPECT_TRUE(waitFor([&] { return downs.size() == 1; }));
    NSEvent::removeMonitor(monitor);
}

TEST_F(MenuTest, TheKeyboardSkipsSeparatorsAndEscapeDismisses) {
    whenShown([&](const std::shared_ptr<NSMenuWindow>&) {
        for (unsigned key : {116u, 116u, 116u, 36u}) {  // Down x3 (past the separator), Return
            client->keyDown(key);
            client->keyUp(key);
        }
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {400, 600}, nullptr));
    EXPECT_EQ(chosen, std::vector<std::string>{"Quit"});

    whenShown([&](const std::shared_ptr<NSMenuWindow>&) {
        client->keyDown(116);
        client->keyUp(116);
        client->keyDown(9);  // Escape
        client->keyUp(9);
    });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {400, 600}, nullptr));
    EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(MenuTest, APressOutsideDismissesIt) {
    ::Window other = client->makeWindow(900, 100, 100, 100);
    whenShown([&](const std::shared_ptr<NSMenuWindow>&) {
        client->moveTo(950, 150);  // another application's window
        client->click(1);
    });
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {100, 600}, nullptr));
    EXPECT_TRUE(chosen.empty());
    XDestroyWindow(client->display(), other);

    // A disabled item cannot be chosen; the menu stays until a real choice.
    menu->itemAtIndex(0)->setEnabled(false);
    whenShown([&](const std::shared_ptr<NSMenuWindow>& m) {
        auto [x, y] = itemCentre(m, 0);
        client->moveTo(x, y);
        client->click(1);
        settle();
        EXPECT_TRUE(m->isVisible());
        auto [x2, y2] = itemCentre(m, 3);
        client->moveTo(x2, y2);
        client->click(1);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {100, 600}, nullptr));
    EXPECT_EQ(chosen, std::vector<std::string>{"Quit"});
}

TEST_F(MenuTest, APositioningItemSitsAtTheLocationAndTheMenuStaysOnScreen) {
    auto m = NSMenuWindow::make(menu, menu->itemAtIndex(3), {100, 300});
    auto rects = m->menuView()->itemRects();
    CGRect quit = m->convertRectToScreen(m->menuView()->convertRectToView(*rects[3], nullptr));
    EXPECT_DOUBLE_EQ(quit.origin.x, 100);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(quit), 300);
    auto corner = NSMenuWindow::make(menu, nullptr, {1270, 5});
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(corner->frame()), 1280);
    EXPECT_DOUBLE_EQ(corner->frame().origin.y, 0);
}

TEST(MenuWithoutDisplay, EndsAtOnce) {
    auto menu = NSMenu::create();
    menu->addItemWithTitle("Quit", nullptr, "");
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {0, 0}, nullptr));
}

}  // namespace
}  // namespace x11test
