// The hot-key manager against a recording hot-key service: registration,
// replacement, refusal, the ignore list and the checks a recorder makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "AppKit/NSMenu.h"
#include "Carbon/SymbolicHotKeys.h"
#include "Dispatch/DispatchQueue.h"
#include "Sources/ZrShortcutView/ShortcutTestSupport.h"
#include "Support/TestSupport.h"
#include "ZrKit/FourCharCode.h"
#include "ZrShortcutView/ZrShortcutManager.h"

namespace {

using shortcuttest::Combo;
using shortcuttest::ScopedFakeService;

using namespace shortcuttest;

// Runs a fresh manager on a fake service. Registrations arrive at the fake as claims, a press goes
// back through the manager's handler, and the action waits on the main queue until the test drains
// it. The fake is declared before the manager, so it is installed before the manager is created
// and still there when the manager is destroyed.
class ShortcutManager : public testing::Test {
protected:
    // The main queue is shared by the process. Draining it first keeps blocks of earlier tests
    // out; draining it afterwards runs actions that hold this fixture's pointer while the fixture
    // still exists.
    void SetUp() override { DispatchQueue::drainMainQueue(); }
    void TearDown() override { DispatchQueue::drainMainQueue(); }
    ScopedFakeService fake;
    std::shared_ptr<ZrShortcutManager> manager = ZrShortcutManager::create();
    std::vector<std::string> ran;
    // The action appends its name to `ran`, so a test can check which action ran and how often.
    ZrShortcutManager::Action record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
};

TEST_F(ShortcutManager, APressRunsTheActionOnTheMainQueue) {
    auto k = ZrShortcut::create(40, kCommand | kShift);
    // The counter runs on across the tests of the process, so the checks compare it with its value
    // before the call.
    std::uint32_t before = ZrShortcutHotKeyIDCounter();
    ASSERT_TRUE(manager->register_(k, record("k")));
    EXPECT_EQ(ZrShortcutHotKeyIDCounter(), before + 1);
    // A separately created shortcut with the same key and flags is found: the lookup goes by
    // value, not by pointer.
    EXPECT_TRUE(manager->isRegistered(ZrShortcut::create(40, kCommand | kShift)));
    EXPECT_TRUE(manager->hotKeys().begin()->second->hotKeyRef.has_value());
    EXPECT_EQ(manager->hotKeys().begin()->second->carbonID, before + 1);
    // The shortcut was registered with event flags, but the service sees Carbon modifiers; the
    // press matches because the registration translated them.
    fake.service->press({40, cmdKey | shiftKey});
    EXPECT_TRUE(ran.empty());  // never inside the handler
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"k"});
    fake.service->press({40, cmdKey});  // another combination
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ShortcutManager, EntriesKeepTheirShortcutAsRegistered) {
    // A decoded shortcut may carry bits beyond the mask; a caller's later
    // change does not move the entry.
    auto decoded = std::make_shared<ZrShortcut>(40, kControl | 0x10000);
    ASSERT_TRUE(manager->register_(decoded, record("k")));
    EXPECT_TRUE(manager->isRegistered(std::make_shared<ZrShortcut>(40, kControl | 0x10000)));
    // Comparison covers the extra bit too: 0x40000 alone is not the registered 0x50000.
    EXPECT_FALSE(manager->isRegistered(ZrShortcut::create(40, kControl)));
    // The entry must hold its own copy. If it shared this object, changing the key to 41 would
    // alter a key already stored in the manager's table.
    decoded->setKeyCode(41);
    EXPECT_TRUE(manager->isRegistered(std::make_shared<ZrShortcut>(40, kControl | 0x10000)));
}

TEST_F(ShortcutManager, RegisteringAgainReplacesTheEntryAndItsRegistration) {
    auto k = ZrShortcut::create(40, kControl);
    ASSERT_TRUE(manager->register_(k, record("old")));
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kControl), record("new")));
    EXPECT_EQ(manager->hotKeys().size(), 1u);
    // One claim, not two: the first registration has been released. Otherwise a single press would
    // be reported twice.
    EXPECT_EQ(fake.service->claimsOf({40, controlKey}), 1u);
    fake.service->press({40, controlKey});
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"new"});
}

TEST_F(ShortcutManager, ARefusedRegistrationKeepsTheOldEntry) {
    auto k = ZrShortcut::create(40, kControl);
    ASSERT_TRUE(manager->register_(k, record("old")));
    // Refused only after the first registration holds its claim. From here the service would not
    // grant this combination again, so the old claim must survive the failed attempt; releasing it
    // first would lose the hot key.
    fake.service->refused.insert({40, controlKey});
    std::uint32_t before = ZrShortcutHotKeyIDCounter();
    EXPECT_FALSE(manager->register_(k, record("new")));
    EXPECT_EQ(ZrShortcutHotKeyIDCounter(), before + 1);  // the number is used up all the same
    fake.service->press({40, controlKey});
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran, std::vector<std::string>{"old"});
}

TEST_F(ShortcutManager, UnregisterDropsTheRegistrationAndTheIgnoredCopy) {
    auto k = ZrShortcut::create(40, kOption | kCommand);
    ASSERT_TRUE(manager->register_(k, record("k")));
    manager->ignore(k);
    // An equal shortcut is not added twice, so the list stays at one entry.
    manager->ignore(ZrShortcut::create(40, kOption | kCommand));
    EXPECT_EQ(manager->ignoreHotKeys().size(), 1u);
    manager->unregister(ZrShortcut::create(40, kOption | kCommand));
    EXPECT_FALSE(manager->isRegistered(k));
    EXPECT_TRUE(manager->ignoreHotKeys().empty());
    EXPECT_TRUE(fake.service->claims.empty());

    manager->register_(k, record("a"));
    manager->register_(ZrShortcut::create(1, kControl), record("b"));
    // The second shortcut was not registered; ignoring does not require that. Taking it out again
    // through an equal copy leaves just k in the list.
    manager->ignore(std::vector<ZrShortcutPtr>{k, ZrShortcut::create(2, kControl)});
    manager->unignore(std::vector<ZrShortcutPtr>{ZrShortcut::create(2, kControl)});
    EXPECT_EQ(manager->ignoreHotKeys().size(), 1u);
    manager->unignoreAll();
    EXPECT_TRUE(manager->ignoreHotKeys().empty());
    // Put back on the list so that unregisterAll() has both a registration and an ignored copy to
    // clear.
    manager->ignore(k);
    manager->unregisterAll();
    EXPECT_TRUE(manager->hotKeys().empty());
    EXPECT_TRUE(manager->ignoreHotKeys().empty());
    EXPECT_TRUE(fake.service->claims.empty());
}

TEST_F(ShortcutManager, IgnoredShortcutsDoNotRun) {
    auto k = ZrShortcut::create(40, kControl);
    manager->register_(k, record("k"));
    manager->ignore(k);
    fake.service->press({40, controlKey});
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(ran.empty());
    // Lifting the ignore is enough: the next press runs the action without a new register_() call.
    manager->unignore(k);
    fake.service->press({40, controlKey});
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ShortcutManager, HotKeysOfAnotherSignatureRunNothing) {
    manager->register_(ZrShortcut::create(40, kControl), record("k"));
    std::uint32_t id = manager->hotKeys().begin()->second->carbonID;
    EventHotKeyRef foreign = nullptr;
    // Registered past the manager with the same id number but another signature. A handler that
    // compared the number alone would take this press for its own and run "k".
    ASSERT_EQ(RegisterEventHotKey(41, controlKey, EventHotKeyID{zr::fourCharCode("Othr"), id},
                                  GetEventDispatcherTarget(), 0, &foreign),
              noErr);
    fake.service->press({41, controlKey});
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(ran.empty());
    // The manager does not own this registration, so the test has to give it back itself.
    UnregisterEventHotKey(foreign);
}

TEST_F(ShortcutManager, DestructionRemovesHandlerAndRegistrations) {
    manager->register_(ZrShortcut::create(40, kControl), record("k"));
    ASSERT_TRUE(manager->eventHandler().has_value());
    // Drops the last reference while the fake is still installed. A claim left behind would have
    // the service report presses for a manager that no longer exists.
    manager.reset();
    EXPECT_TRUE(fake.service->claims.empty());
}

TEST(ShortcutChecks, Validity) {
    struct Case {
        std::uint16_t keyCode;
        NSEventModifierFlags flags;
        bool valid;
    } cases[] = {
        {96, 0, true},           {90, 0, true},         {122, kShift, true}, {0, kShift, false},
        {0, kFunction, false},   {0, 0, false},         {0, kOption, true},  {0, kControl, true},
        {0, kCommand, true},     {49, kShift | kFunction, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(ZrShortcutManager::isValid(ZrShortcut::create(c.keyCode, c.flags)), c.valid)
            << c.keyCode << " " << c.flags;
}

TEST(ShortcutChecks, MenuKeyEquivalents) {
    // Menu items name characters while shortcuts carry key codes, so the layout is fixed: under it
    // 12 is q, 13 is w and 3 is f.
    shortcuttest::ScopedLayout us("us");
    auto menu = NSMenu::create("Main");
    auto sub = NSMenu::create("File");
    // The capital letter implies Shift. Key 12 with Command and Shift therefore matches, and
    // Command alone does not, although the mask names just Command.
    auto quit = NSMenuItem::create("Quit", nullptr, "Q");
    quit->setKeyEquivalentModifierMask(kCommand);
    auto close = NSMenuItem::create("Close", nullptr, "w");
    close->setKeyEquivalentModifierMask(kCommand | kOption);
    sub->addItem(quit);
    sub->addItem(close);
    // The parent item has no key equivalent of its own; its entries are found only if the search
    // goes down into submenus.
    auto top = NSMenuItem::create("File", nullptr, "");
    top->setSubmenu(sub);
    menu->addItem(top);
    auto plain = NSMenuItem::create("Find", nullptr, "f");
    plain->setKeyEquivalentModifierMask(kCommand);
    menu->addItem(plain);
    // Modifiers have to match exactly: an extra Shift on key 3, or Control in place of Command, is
    // a different shortcut.
    struct Case {
        std::uint16_t keyCode;
        NSEventModifierFlags flags;
        bool used;
    } cases[] = {
        {12, kCommand | kShift, true}, {12, kCommand, false},       {13, kCommand | kOption, true},
        {13, kCommand, false},         {3, kCommand, true},         {3, kCommand | kShift, false},
        {3, kControl, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(ZrShortcutManager::isUsedByMenu(ZrShortcut::create(c.keyCode, c.flags), menu), c.used)
            << c.keyCode << " " << c.flags;
    // A missing menu uses no shortcut, so the answer is false.
    EXPECT_FALSE(ZrShortcutManager::isUsedByMenu(ZrShortcut::create(3, kCommand), nullptr));
}

TEST(ShortcutChecks, DesktopAccelerators) {
    struct Case {
        const char* text;
        bool parsed;
        const char* keysym;
        UInt32 modifiers;
    } cases[] = {
        {"<Super>Tab", true, "Tab", cmdKey},
        {"<Primary><Alt>Delete", true, "Delete", controlKey | optionKey},
        {"<Shift><Control>F4", true, "F4", shiftKey | controlKey},
        {"disabled", true, "disabled", 0},
        {"", false, "", 0},
        {"<Hyper", false, "", 0},
        {"<Bogus>a", false, "", 0},
    };
    for (auto& c : cases) {
        auto a = ParseDesktopAccelerator(c.text);
        ASSERT_EQ(a.has_value(), c.parsed) << c.text;
        // A rejected text has no value to look into, so its keysym and modifier columns are
        // unused.
        if (!a) continue;
        EXPECT_EQ(a->keysym, c.keysym);
        EXPECT_EQ(a->modifiers, c.modifiers) << c.text;
    }
}

TEST(ShortcutChecks, SystemShortcutsComeFromTheDesktopsKeybindings) {
    // The memory backend starts without stored values, so the schemas' defaults are read and not
    // the bindings of whoever runs the test.
    zrtest::ScopedEnv backend("GSETTINGS_BACKEND", "memory");
    shortcuttest::ScopedLayout us("us");
    std::optional<Any> list;
    // Without the schemas there is nothing to compare with, so the test is skipped and not failed.
    if (CopySymbolicHotKeys(&list) != noErr) GTEST_SKIP() << "the desktop's keybinding schemas are not installed";
    ASSERT_TRUE(list && list->asArray());
    EXPECT_FALSE(list->asArray()->empty());
    // The stock bindings switch applications with super-tab and alt-tab.
    EXPECT_TRUE(ZrShortcutManager::isUsedBySystem(ZrShortcut::create(48, kCommand)));
    EXPECT_TRUE(ZrShortcutManager::isUsedBySystem(ZrShortcut::create(48, kOption)));
    // The counter-example: a key with four modifiers that no binding in the list is expected to
    // use.
    EXPECT_FALSE(ZrShortcutManager::isUsedBySystem(ZrShortcut::create(40, kControl | kOption | kShift | kCommand)));
}

TEST(ShortcutChecks, TheMainMenuCountsAsTheSystemsToo) {
    zrtest::ScopedEnv backend("GSETTINGS_BACKEND", "memory");
    shortcuttest::ScopedLayout us("us");
    auto menu = NSMenu::create("Main");
    auto item = NSMenuItem::create("Export", nullptr, "e");
    item->setKeyEquivalentModifierMask(kCommand | kControl | kOption);
    menu->addItem(item);
    // The main menu belongs to the whole application, so the previous one is kept and put back.
    auto before = NSApp()->mainMenu();
    NSApp()->setMainMenu(menu);
    EXPECT_TRUE(ZrShortcutManager::isUsedBySystem(ZrShortcut::create(14, kCommand | kControl | kOption)));
    NSApp()->setMainMenu(before);
    // The same shortcut is free once the menu is gone, which shows that the earlier answer came
    // from the menu and not from the desktop's keybindings.
    EXPECT_FALSE(ZrShortcutManager::isUsedBySystem(ZrShortcut::create(14, kCommand | kControl | kOption)));
}

}  // namespace
