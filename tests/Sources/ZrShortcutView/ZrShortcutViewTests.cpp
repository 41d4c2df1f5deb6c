// The recorder's states, driven by synthetic key and mouse events through
// the application's local event monitors, as a window hands them out.

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <vector>

#include "AppKit/NSAlert.h"
#include "AppKit/NSAppearance.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSBeep.h"
#include "AppKit/NSMenu.h"
#include "AppKit/NSWindow.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Sources/ZrShortcutView/ShortcutTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrShortcutView/ZrShortcutManager.h"
#include "ZrShortcutView/ZrShortcutRefusal.h"
#include "ZrShortcutView/ZrShortcutResources.h"
#include "ZrShortcutView/ZrShortcutView.h"

namespace {

using namespace shortcuttest;

// Puts a real recorder view in a window over a fake hot-key service. Tests send events with key
// and click or press a button, then read the outcome from the view, the shared manager, and the
// changes, refusals and beeps collected by the observers.
class Recorder : public testing::Test {
protected:
    void SetUp() override {
        zrtest::ScopedEnv backend("GSETTINGS_BACKEND", "memory");
        window->contentView()->addSubview(view);
        view->setChangedHandler([this](ZrShortcutView&, const ZrShortcutPtr& s) {
            changes.push_back(s ? s->modifierFlagsString() + s->keyCodeString() : "none");
        });
        NSBeepSetObserver([this] { ++beeps; });
        zr::setShortcutRefusalObserver([this](const std::string& text, const std::shared_ptr<NSWindow>& w) {
            refusals.push_back(text);
            // Each refusal must name the recorder's own window, since that is where the message is
            // displayed.
            EXPECT_EQ(w, window);
        });
        // The manager is shared by the whole process, so registrations from an earlier test could
        // otherwise make a shortcut look taken.
        manager()->unregisterAll();
    }
    void TearDown() override {
        // Recording ends first because its monitors belong to the application; left installed,
        // they would see the events of the next test.
        view->setRecording(false);
        // Both observers capture the fixture and must be gone before it is destroyed.
        NSBeepSetObserver(nullptr);
        zr::setShortcutRefusalObserver(nullptr);
        manager()->unregisterAll();
    }
    static const std::shared_ptr<ZrShortcutManager>& manager() { return ZrShortcutManager::shared(); }

    // A key as the window would hand it to the monitors; null when swallowed.
    std::shared_ptr<NSEvent> key(std::uint16_t code, NSEventModifierFlags flags,
                                 NSEventType type = NSEventType::keyDown) {
        // The characters are left empty, so the recorder has to work from the key code and the
        // flags. A non-null result means that the event was passed on.
        return NSEvent::runLocalMonitors(NSEvent::keyEvent(type, {}, flags, 0, window, "", "", false, code));
    }
    std::shared_ptr<NSEvent> click(CGPoint inWindow) {
        return NSEvent::runLocalMonitors(NSEvent::mouseEvent(NSEventType::leftMouseDown, inWindow, 0, 0, window));
    }
    std::string title() { return view->shortcutBtn()->attributedTitle()->string(); }
    // A click on the button, as its action sees it.
    static void press(const std::shared_ptr<NSButton>& button) { button->sendActionTo(button->action(), button->target()); }

    shortcuttest::ScopedFakeService fake;
    shortcuttest::ScopedLayout us{"us"};
    // Members are built in order of declaration, so the fake service, the layout and the in-memory
    // settings are in place before the window and view exist. The memory backend keeps the tests
    // away from the user's own desktop settings.
    zrtest::ScopedEnv gsettings{"GSETTINGS_BACKEND", "memory"};
    std::shared_ptr<NSWindow> window = NSWindow::create({{0, 0}, {300, 100}});
    // The view covers x 20 to 220 and y 30 to 60 in the window. The click tests and the pixel
    // checks depend on these numbers.
    std::shared_ptr<ZrShortcutView> view = ZrShortcutView::create({{20, 30}, {200, 30}});
    std::vector<std::string> changes, refusals;
    int beeps = 0;
};

TEST_F(Recorder, StartsIdleWithThreeButtons) {
    ASSERT_EQ(view->subviews().size(), 3u);
    EXPECT_EQ(view->subviews()[0], view->shortcutBtn());
    EXPECT_EQ(view->subviews()[1], view->recoverBtn());
    EXPECT_EQ(view->subviews()[2], view->clearBtn());
    EXPECT_TRUE(view->recoverBtn()->isHidden());
    EXPECT_TRUE(view->clearBtn()->isHidden());
    EXPECT_FALSE(view->recoverBtn()->isBordered());
    EXPECT_EQ(view->recoverBtn()->toolTip(), zr::shortcutLocalized("End editing"));
    EXPECT_EQ(view->clearBtn()->toolTip(), zr::shortcutLocalized("Delete shortcut"));
    EXPECT_EQ(view->shortcutBtn()->state(), NSControlStateValueOff);
    // Refreshes the title directly, without waiting for a display pass.
    view->updateTitle();
    EXPECT_EQ(title(), manager()->config()->titleForEmpty());
    EXPECT_EQ(view->shortcutBtn()->toolTip(), zr::shortcutLocalized("Click to edit"));
}

// Covers the ways to stop: the main button again, a click outside the view, and the recover
// button. Each must end recording, and the event monitors go with it.
TEST_F(Recorder, AClickStartsRecordingAndASecondEndsIt) {
    press(view->shortcutBtn());
    EXPECT_TRUE(view->recording());
    EXPECT_EQ(view->shortcutBtn()->state(), NSControlStateValueOn);
    EXPECT_FALSE(view->clearBtn()->isHidden());
    EXPECT_FALSE(view->recoverBtn()->isHidden());
    EXPECT_EQ(view->monitorArr().size(), 3u);
    EXPECT_EQ(title(), manager()->config()->titleForEmptyAndEditing());
    EXPECT_EQ(view->shortcutBtn()->toolTip(), title());
    // A click inside the view's bounds leaves recording to the button.
    EXPECT_TRUE(click({100, 45}));
    // Had the monitor ended recording on this click, the button action that follows would start it
    // again.
    EXPECT_TRUE(view->recording());
    press(view->shortcutBtn());
    EXPECT_FALSE(view->recording());
    EXPECT_TRUE(view->monitorArr().empty());
    // A click elsewhere in the window ends recording and still goes on.
    view->beginEdit();
    // The point (5, 5) is in the window but left of and below the view. The event is not
    // swallowed, so whatever was clicked still receives it.
    EXPECT_TRUE(click({5, 5}));
    EXPECT_FALSE(view->recording());
    view->beginEdit();
    press(view->recoverBtn());
    EXPECT_FALSE(view->recording());
}

// Modifier changes are passed on while the title follows the flags held. Control is shown before
// command although command went down first, and with no flags left the prompt returns.
TEST_F(Recorder, HeldModifiersShowUntilReleased) {
    view->beginEdit();
    EXPECT_TRUE(key(55, kCommand, NSEventType::flagsChanged));
    EXPECT_EQ(title(), "\u2318");
    EXPECT_TRUE(key(59, kCommand | kControl, NSEventType::flagsChanged));
    EXPECT_EQ(title(), "\u2303\u2318");
    EXPECT_TRUE(key(59, 0, NSEventType::flagsChanged));
    EXPECT_EQ(title(), manager()->config()->titleForEmptyAndEditing());
    EXPECT_TRUE(view->recording());
}

TEST_F(Recorder, RefusedKeysKeepRecording) {
    view->beginEdit();
    EXPECT_TRUE(key(0, 0));  // a plain key passes and changes nothing
    EXPECT_TRUE(key(53, 0));  // so does a plain escape
    EXPECT_EQ(beeps, 0);
    // Shift alone is not enough for a letter key. The refusal beeps and shows a message, but the
    // event is still passed on and recording continues for another try.
    EXPECT_TRUE(key(0, kShift));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(refusals, std::vector<std::string>{zr::shortcutLocalized("Control keys are unavailable")});
    EXPECT_FALSE(window->childWindows().empty());  // the heads-up display over the window
    EXPECT_TRUE(view->recording());
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(view->shortcut());
}

// A combination used by the main menu is refused. Unlike the shift case the event is swallowed,
// since passing it on could trigger the menu item while the user is recording.
TEST_F(Recorder, ShortcutsOfTheMainMenuAreTakenBySystem) {
    auto menu = NSMenu::create("Main");
    auto item = NSMenuItem::create("Open", nullptr, "o");
    item->setKeyEquivalentModifierMask(kCommand);
    menu->addItem(item);
    auto before = NSApp()->mainMenu();
    NSApp()->setMainMenu(menu);
    view->beginEdit();
    EXPECT_FALSE(key(31, kCommand));
    // The main menu belongs to the whole application, so the earlier one is put back at once.
    NSApp()->setMainMenu(before);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(refusals, std::vector<std::string>{zr::shortcutLocalized("Shortcut has been registered by system")});
    EXPECT_TRUE(view->recording());
}

// A function key needs no further modifier. It is swallowed, ends recording and is reported once;
// a later recording then replaces F6 with F20.
TEST_F(Recorder, AFunctionKeyAloneIsTaken) {
    view->beginEdit();
    EXPECT_FALSE(key(97, kFunction));
    EXPECT_FALSE(view->recording());
    EXPECT_EQ(changes, std::vector<std::string>{"F6"});
    // Taking a shortcut does not refresh the title at once, so the pending display has to run
    // before the title is read.
    window->displayIfNeeded();  // the new shortcut shows with the next display
    EXPECT_EQ(title(), "F6");
    EXPECT_FALSE(manager()->isRegistered(view->shortcut()));  // the owner registers
    view->beginEdit();
    EXPECT_FALSE(key(90, kFunction));
    EXPECT_EQ(changes.back(), "F20");
}

TEST_F(Recorder, ANewShortcutReplacesTheOldOne) {
    auto old = ZrShortcut::create(40, kControl | kOption);
    view->setShortcut(old);
    ASSERT_TRUE(manager()->register_(old, [] {}));
    view->beginEdit();
    EXPECT_EQ(title(), "\u2303\u2325K");
    // While recording, the view's current shortcut is on the manager's ignore list, so that typing
    // it again reaches the recorder and does not fire its action. The entry goes when recording
    // ends.
    EXPECT_EQ(manager()->ignoreHotKeys().size(), 1u);
    // The same shortcut again: recording ends, nothing changes.
    EXPECT_FALSE(key(40, kControl | kOption));
    EXPECT_FALSE(view->recording());
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(manager()->isRegistered(old));
    EXPECT_TRUE(manager()->ignoreHotKeys().empty());
    view->beginEdit();
    // The extra 0x10000 is caps lock, which is dropped, so the change reads shift-command-L.
    // Replacing the shortcut also unregisters the old one, while the new one waits for the owner.
    EXPECT_FALSE(key(37, kCommand | kShift | 0x10000));
    EXPECT_EQ(changes, std::vector<std::string>{"\u21E7\u2318L"});
    EXPECT_FALSE(manager()->isRegistered(old));
    EXPECT_FALSE(manager()->isRegistered(view->shortcut()));
}

// Delete and forward delete, pressed with a modifier, remove the shortcut: it is unregistered, the
// handler receives null and recording ends.
TEST_F(Recorder, DeleteKeysWithAModifierClearTheShortcut) {
    struct Case {
        std::uint16_t code;
        NSEventModifierFlags flags;
    } cases[] = {{51, kControl}, {117, kFunction}};
    for (auto& c : cases) {
        // Emptied for each case, so one "none" is left after the loop and the checks below can
        // show that none was added.
        changes.clear();
        auto s = ZrShortcut::create(40, kCommand | kOption);
        manager()->register_(s, [] {});
        view->setShortcut(s);
        view->beginEdit();
        EXPECT_FALSE(key(c.code, c.flags));
        EXPECT_FALSE(view->recording());
        EXPECT_FALSE(view->shortcut());
        EXPECT_EQ(changes, std::vector<std::string>{"none"});
        EXPECT_FALSE(manager()->isRegistered(s));
    }
    view->beginEdit();
    EXPECT_FALSE(key(53, kControl));  // escape with a modifier ends recording
    EXPECT_FALSE(view->recording());
    view->beginEdit();
    // With no shortcut set, the clear button must not report a change, so the list still holds the
    // single entry from the loop.
    press(view->clearBtn());  // nothing to delete: only ends recording
    EXPECT_FALSE(view->recording());
    EXPECT_EQ(changes, std::vector<std::string>{"none"});
}

// Key codes 12 and 13 are Q and W. With exactly command they are passed on so that quitting and
// closing still work during recording.
TEST_F(Recorder, CommandQAndWEndRecordingAndGoOn) {
    for (std::uint16_t code : {12, 13}) {
        view->beginEdit();
        EXPECT_TRUE(key(code, kCommand));
        EXPECT_FALSE(view->recording());
    }
    view->beginEdit();
    EXPECT_FALSE(key(12, kCommand | kShift));  // not exactly command: a shortcut
    EXPECT_EQ(changes, std::vector<std::string>{"\u21E7\u2318Q"});
}

// The ignore list is shared between recorders. Stopping takes out this view's own entry, bringing
// the list from two to one, and must leave the other, or that shortcut would fire while its
// recorder is still in use.
TEST_F(Recorder, StoppingKeepsOtherRecordersIgnoredShortcuts) {
    auto other = ZrShortcut::create(1, kControl);
    manager()->ignore(other);
    view->setShortcut(ZrShortcut::create(2, kControl));
    view->beginEdit();
    EXPECT_EQ(manager()->ignoreHotKeys().size(), 2u);
    view->recoverShortcut();
    ASSERT_EQ(manager()->ignoreHotKeys().size(), 1u);
    EXPECT_TRUE(manager()->ignoreHotKeys()[0]->isEqual(other.get()));
}

TEST_F(Recorder, OptionOnlyWithoutTrustAsksForAccessibility) {
    zrtest::ScopedMacOSVersion version("15.1");
    AXSetProcessTrustedForTesting(false);
    std::vector<std::string> informative;
    NSAlert::setResponder([&](NSAlert& alert) {
        informative.push_back(alert.informativeText());
        // The second button declines authorisation, so the recorder must end without taking the
        // shortcut.
        return NSAlertSecondButtonReturn;
    });
    view->beginEdit();
    EXPECT_FALSE(key(40, kOption));
    EXPECT_FALSE(view->recording());
    EXPECT_EQ(informative, std::vector<std::string>{zr::shortcutLocalized("Accessibility Tips")});
    EXPECT_TRUE(changes.empty());
    // The desktop's stock bindings open the window menu with alt-space;
    // freed, option-space is usable.
    GSettings* wm = g_settings_new("org.gnome.desktop.wm.keybindings");
    // A list holding just the terminating null is an empty list, which removes the key binding
    // from the action. The write goes to the in-memory backend.
    const gchar* none[] = {nullptr};
    g_settings_set_strv(wm, "activate-window-menu", none);
    view->beginEdit();
    // Option-space is usable on an affected system even without trust, so once the desktop binding
    // is freed it is recorded and no alert appears.
    EXPECT_FALSE(key(49, kOption));
    // Restores the default binding, since later tests in the same process could see the changed
    // setting.
    g_settings_reset(wm, "activate-window-menu");
    g_object_unref(wm);
    EXPECT_EQ(changes, std::vector<std::string>{"\u2325Space"});
    // The responder writes to a local vector and must be removed before the test returns. The
    // trust override is process-wide and is dropped too.
    NSAlert::setResponder(nullptr);
    AXSetProcessTrustedForTesting(std::nullopt);
}

// Keypad events carry the numeric pad flag by nature. Stored, it would make the shortcut differ
// from the same key and modifier created without it.
TEST_F(Recorder, KeypadShortcutsDropTheNumericPadFlag) {
    view->beginEdit();
    EXPECT_FALSE(key(83, kControl | kNumericPad));
    ASSERT_TRUE(view->shortcut());
    EXPECT_EQ(view->shortcut()->modifierFlags(), kControl);
}

TEST_F(Recorder, LayoutFollowsTheSystemVersion) {
    for (const char* v : {"15.6", "26.0"}) {
        zrtest::ScopedMacOSVersion version(v);
        // Called directly so that the frames are worked out again for the version just set.
        view->layout();
        CGRect recover = view->recoverBtn()->frame(), clear = view->clearBtn()->frame();
        // The clear icon is 12 wide and spans 185 to 197, leaving 3 points at the right edge of
        // the 200-point view. At a height of 15 it is centred at (30 - 15) / 2 = 7.5.
        EXPECT_EQ(recover.origin.x, 173);
        EXPECT_EQ(clear.origin.x, 185);
        EXPECT_EQ(recover.origin.y, 7.5);
        EXPECT_EQ(clear.size.width, 12);
        EXPECT_EQ(clear.size.height, 15);
        CGRect button = view->shortcutBtn()->frame();
        bool modern = std::string(v) == "26.0";
        // Before 26 the button reaches 6 points past each side, so it starts at -6 and is 200 + 12
        // = 212 wide. On 26 it matches the view exactly.
        EXPECT_EQ(button.origin.x, modern ? 0 : -6) << v;
        EXPECT_EQ(button.size.width, modern ? 200 : 212) << v;
        EXPECT_DOUBLE_EQ(button.origin.y, (30 - button.size.height) / 2) << v;
    }
}

// Whether the icon drawn is white (else black): its opaque pixels' colour.
bool whiteIcon(const std::shared_ptr<NSButton>& button) {
    auto image = button->image()->CGImageForProposedRect(nullptr, nullptr);
    // Scans until the first nearly opaque pixel, skipping the clear background and the soft edges.
    // The icon is either black or white, so the red channel is enough to tell them apart.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 24; ++x)
            if (auto p = zrtest::pixelAt(image, x, y); p.a > 200) return p.r > 128;
    // An image with no opaque pixel fails the test here; the false returned afterwards carries no
    // meaning.
    ADD_FAILURE() << "an empty icon";
    return false;
}

TEST_F(Recorder, IconsFollowTheStyleAndTheAppearance) {
    auto config = std::make_shared<ZrShortcutConfig>();
    view->setConfig(config);
    // The first two cases pair a fixed style with the opposite appearance to show that the style
    // wins. The automatic style follows the application: white icons on dark, black on light.
    struct Case {
        ZrShortcutStyle style;
        const char* appearance;
        bool white;
    } cases[] = {
        {ZrShortcutStyle::dark, "NSAppearanceNameAqua", true},
        {ZrShortcutStyle::light, "NSAppearanceNameDarkAqua", false},
        {ZrShortcutStyle::automatic, "NSAppearanceNameDarkAqua", true},
        {ZrShortcutStyle::automatic, "NSAppearanceNameAqua", false},
    };
    auto before = NSApp()->appearance();
    for (auto& c : cases) {
        config->setStyle(c.style);
        NSApp()->setAppearance(NSAppearance::appearanceNamed(c.appearance));
        // Redraws the icons directly, because the style and appearance were changed outside the
        // view.
        view->updateLayer();
        EXPECT_EQ(whiteIcon(view->recoverBtn()), c.white) << c.appearance;
        EXPECT_EQ(whiteIcon(view->clearBtn()), c.white) << c.appearance;
    }
    // The appearance is shared by the whole application and is put back for later tests.
    NSApp()->setAppearance(before);
}

TEST_F(Recorder, TheTitleUsesTheSettingsFontAndColours) {
    auto config = std::make_shared<ZrShortcutConfig>();
    config->setTitleFont(NSFont::systemFontOfSize(17));
    config->setTitleForEmpty("Record");
    view->setConfig(config);
    view->updateTitle();
    auto attributed = view->shortcutBtn()->attributedTitle();
    EXPECT_EQ(attributed->string(), "Record");
    EXPECT_DOUBLE_EQ(attributed->attributes().font->pointSize(), 17);
    // System colours are dynamic: each is known by its name.
    EXPECT_EQ(attributed->attributes().foregroundColor->description(), NSColor::labelColor()->description());
    // Starting to record switches the title from the label colour to the placeholder colour.
    view->beginEdit();
    EXPECT_EQ(view->shortcutBtn()->attributedTitle()->attributes().foregroundColor->description(),
              NSColor::placeholderTextColor()->description());
    // Guards the two colour checks above: if both colours had the same description, neither check
    // could tell them apart.
    EXPECT_NE(NSColor::placeholderTextColor()->description(), NSColor::labelColor()->description());
}

TEST_F(Recorder, DrawsTheRecorder) {
    view->setShortcut(ZrShortcut::create(40, kControl | kOption));
    std::vector<CGImageRef> looks;
    // Draws the same window idle and then recording, so that differences between the snapshots
    // come from the recording state.
    for (bool recording : {false, true}) {
        view->setRecording(recording);
        view->updateLayer();
        view->layout();
        window->display();
        looks.push_back(window->snapshot());
        ASSERT_TRUE(zrtest::savePNG(looks.back(), recording ? "shortcut-recorder-recording" : "shortcut-recorder"));
    }
    // The two icons appear at the right end while recording; the rest of
    // the button keeps its place.
    auto differs = [&](double x, double y) {
        auto a = zrtest::pixelAtPoint(looks[0], x, y), b = zrtest::pixelAtPoint(looks[1], x, y);
        return a.r != b.r || a.g != b.g || a.b != b.b;
    };
    bool clearIconDrawn = false;
    // Walks across the clear icon at mid-height: the view starts at x 20 and the icon at 185, so
    // the scan runs from 205 up to 217, with y at 30 + 15 = 45. One differing point is enough,
    // since the icon need not cover the whole line.
    for (double x = 20 + 185; x < 20 + 197; x += 1) clearIconDrawn = clearIconDrawn || differs(x, 45);
    EXPECT_TRUE(clearIconDrawn);
    // The point (10, 10) lies outside the view, so recording must not change it.
    EXPECT_FALSE(differs(10, 10));
}

}  // namespace
