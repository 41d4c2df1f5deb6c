// The option-only path across the system versions: which systems need it,
// which shortcuts stay usable, how a refused registration asks for
// accessibility trust, and the alert that offers to clear option shortcuts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/CGEvent.h"
#include "AppKit/NSAlert.h"
#include "AppKit/NSApplication.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Sources/ZrShortcutView/ShortcutTestSupport.h"
#include "ZrShortcutView/ZrShortcutManager.h"
#include "ZrShortcutView/ZrShortcutResources.h"

namespace {

using shortcuttest::ScopedFakeService;
using zrtest::ScopedMacOSVersion;

using namespace shortcuttest;

// Overrides the answer to the accessibility trust query for one scope. The destructor passes
// nullopt, which drops the override and does not bring back an earlier one, so two of these must
// not be nested.
class ScopedTrust {
public:
    explicit ScopedTrust(bool trusted) { AXSetProcessTrustedForTesting(trusted); }
    ~ScopedTrust() { AXSetProcessTrustedForTesting(std::nullopt); }
};

// Alerts answered by the test, with what they showed.
struct AlertLog {
    struct Shown {
        NSAlertStyle style;
        std::string message, informative;
        std::vector<std::string> buttons;
    };
    std::vector<Shown> shown;
    // Read when an alert runs, not when the log is built, so a test may set it after construction.
    NSModalResponse answer = NSAlertFirstButtonReturn;
    AlertLog() {
        // The responder captures this object's address, so the log must stay where it was built
        // while it is installed. The destructor removes the responder before the vector it writes
        // to goes away.
        NSAlert::setResponder([this](NSAlert& alert) {
            Shown s{alert.alertStyle(), alert.messageText(), alert.informativeText(), {}};
            for (auto& b : alert.buttons()) s.buttons.push_back(b->title());
            shown.push_back(s);
            return answer;
        });
    }
    ~AlertLog() { NSAlert::setResponder(nullptr); }
};

// Synthetic events posted, without posting them.
struct PostLog {
    std::vector<CGEventType> types;
    PostLog() {
        CGEventSetPostObserver([this](CGEventTapLocation tap, const CGEvent& e) {
            // Events posted to other tap locations are left out of the log, so an empty list
            // speaks for the HID tap alone.
            if (tap == kCGHIDEventTap) types.push_back(e.type);
        });
    }
    ~PostLog() { CGEventSetPostObserver(nullptr); }
};

// The values sit close on both sides of the affected range: 14.8 and 15.3 are just outside it, and
// 15.2.9 checks that a patch number does not push 15.2 out of it.
const char* const kSweep[] = {"10.14", "14.7", "14.8", "15.0", "15.1", "15.2", "15.2.9", "15.3", "15.6", "15.7", "26.0"};

// A starts-with test on the text: "15.2.9" begins with "15.2" and counts, "15.3" does not. It
// suits the versions in kSweep; an entry such as "15.10" would match "15.1" and need a numeric
// comparison.
bool affected(const std::string& v) { return v.rfind("15.0", 0) == 0 || v.rfind("15.1", 0) == 0 || v.rfind("15.2", 0) == 0; }

TEST(OptionPath, OnlyFifteenZeroToFifteenTwoNeedIt) {
    for (const char* v : kSweep) {
        ScopedMacOSVersion version(v);
        EXPECT_EQ(ZrShortcutManager::needsOptionWorkaround(), affected(v)) << v;
    }
}

// Restrictions apply when the system is affected and trust is missing. For example option with key
// 0 is refused on 15.1 without trust, but accepted on 15.1 with trust and on 15.3 either way.
TEST(OptionPath, UsableShortcutsAcrossVersionsAndTrust) {
    // Option-space passes although option is its sole modifier, and so does option joined by
    // control or command. Shift does not help, and neither does the low bit 0x20, which must not
    // pass for a second modifier.
    struct Case {
        std::uint16_t keyCode;
        NSEventModifierFlags flags;
        bool usableWhenAffectedAndUntrusted;
    } cases[] = {
        {49, kOption, true},           {0, kOption, false},           {0, kOption | kShift, false},
        {0, kOption | kControl, true}, {0, kCommand | kOption, true}, {0, kOption | 0x20, false},
    };
    for (const char* v : kSweep)
        for (bool trusted : {false, true}) {
            ScopedMacOSVersion version(v);
            ScopedTrust trust(trusted);
            for (auto& c : cases) {
                bool expected = !(affected(v) && !trusted) || c.usableWhenAffectedAndUntrusted;
                auto s = ZrShortcut::create(c.keyCode, c.flags);
                // create masks the flags it is given, so without this plain write the 0x20 case
                // would reach canUse as ordinary option.
                s->setModifierFlags(c.flags);  // the low device bits too
                EXPECT_EQ(ZrShortcutManager::canUse(s), expected) << v << " " << trusted << " " << c.flags;
            }
            std::vector<ZrShortcutPtr> mixed{ZrShortcut::create(49, kOption), ZrShortcut::create(0, kOption)};
            // A list is usable when each member is. Option-space passes everywhere, so option with
            // key 0 decides the result.
            EXPECT_EQ(ZrShortcutManager::canUse(mixed), !(affected(v) && !trusted)) << v;
            EXPECT_TRUE(ZrShortcutManager::canUse(std::vector<ZrShortcutPtr>{}));
        }
}

// Checks the fake service itself, since the manager tests below rely on it refusing the same
// combinations on the same versions.
TEST(OptionPath, TheServiceRefusesOptionOnlyOnAffectedSystems) {
    ScopedFakeService fake;
    for (const char* v : kSweep) {
        ScopedMacOSVersion version(v);
        EventHotKeyRef ref = nullptr;
        OSStatus optionOnly = RegisterEventHotKey(0, optionKey | shiftKey, {1, 1}, GetEventDispatcherTarget(), 0, &ref);
        EXPECT_EQ(optionOnly, affected(v) ? eventHotKeyInvalidErr : noErr) << v;
        // The reference stands for a registration only after success, so a refused call leaves
        // nothing to undo.
        if (optionOnly == noErr) UnregisterEventHotKey(ref);
        // Control beside option is accepted on each version. The assertion stops the test before
        // an invalid reference could be unregistered.
        ASSERT_EQ(RegisterEventHotKey(0, optionKey | controlKey, {1, 2}, GetEventDispatcherTarget(), 0, &ref), noErr);
        UnregisterEventHotKey(ref);
    }
}

TEST(OptionPath, UntrustedRegistrationAsksForAccessibility) {
    ScopedFakeService fake;
    ScopedMacOSVersion version("15.1");
    ScopedTrust trust(false);
    auto manager = ZrShortcutManager::create();
    // One manager serves both answers, so the second round also shows that a refusal leaves no
    // state that would silence the next alert.
    for (NSModalResponse answer : {NSAlertFirstButtonReturn, NSAlertSecondButtonReturn}) {
        AlertLog alerts;
        alerts.answer = answer;
        PostLog posts;
        // Choosing to authorise does not complete the registration: the call answers false for
        // both buttons and leaves neither a service claim nor a manager entry.
        EXPECT_FALSE(manager->register_(ZrShortcut::create(0, kOption), [] {}));
        EXPECT_TRUE(fake.service->claims.empty());
        EXPECT_TRUE(manager->hotKeys().empty());
        ASSERT_EQ(alerts.shown.size(), 1u);
        auto& shown = alerts.shown[0];
        EXPECT_EQ(shown.style, NSAlertStyle::warning);
        EXPECT_EQ(shown.message, zr::shortcutLocalized("Kind tips"));
        EXPECT_EQ(shown.informative, zr::shortcutLocalized("Accessibility Tips"));
        EXPECT_EQ(shown.buttons, (std::vector<std::string>{zr::shortcutLocalized("To Authorize"),
                                                            zr::shortcutLocalized("Cancel")}));
        // Authorising lets go of the mouse button before the settings open.
        EXPECT_EQ(posts.types, answer == NSAlertFirstButtonReturn ? std::vector<CGEventType>{CGEventType::leftMouseUp}
                                                                  : std::vector<CGEventType>{});
    }
    // The comparisons above look up the same keys on both sides, so they would also hold if the
    // lookup just returned its key. This line rules that out.
    EXPECT_NE(zr::shortcutLocalized("Accessibility Tips"), "Accessibility Tips");  // translated
}

TEST(OptionPath, TrustedRegistrationWithoutATapAnswersFalse) {
    ScopedFakeService fake;
    // Trust is granted here, so the missing display is what keeps the event tap from being made.
    // The failure is then reported by the return value alone, with no alert.
    zrtest::ScopedEnv noDisplay("DISPLAY", nullptr);
    ScopedMacOSVersion version("15.2");
    ScopedTrust trust(true);
    AlertLog alerts;
    auto manager = ZrShortcutManager::create();
    EXPECT_FALSE(manager->register_(ZrShortcut::create(0, kOption), [] {}));
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(manager->tap());
}

TEST(OptionPath, OtherSystemsServeOptionOnlyThroughTheService) {
    ScopedFakeService fake;
    for (const char* v : {"14.8", "15.3", "26.0"}) {
        ScopedMacOSVersion version(v);
        ScopedTrust trust(false);
        // The manager is created after the version is set, because whether it has a polling timer
        // already shows right after creation.
        auto manager = ZrShortcutManager::create();
        EXPECT_FALSE(manager->timer()) << v;
        ASSERT_TRUE(manager->register_(ZrShortcut::create(0, kOption), [] {})) << v;
        // A stored service reference shows that the hot key went through the service and not
        // through an event tap.
        EXPECT_TRUE(manager->hotKeys().begin()->second->hotKeyRef.has_value());
    }
}

TEST(OptionPath, ThePollingTimerRunsOnlyOnAffectedSystems) {
    ScopedMacOSVersion version("15.0");
    auto manager = ZrShortcutManager::create();
    // Holding a separate reference keeps the timer alive after the manager is gone, so its
    // cancellation can still be observed.
    auto timer = manager->timer();
    ASSERT_TRUE(timer);
    manager->startAccessibilityPolling();
    EXPECT_EQ(manager->timer(), timer);  // one timer only
    manager.reset();
    EXPECT_TRUE(timer->isCancelled());
}

// The second button runs the clear callback at once and posts nothing. The first posts a mouse-up
// at once and ends the application later, without clearing.
TEST(OptionPath, TheOptionAlertClearsOrAuthorisesAndQuits) {
    ScopedMacOSVersion version("15.1");
    auto manager = ZrShortcutManager::create();
    {
        // The inner block ends this log before the next one is installed; otherwise both would
        // compete for the single responder.
        AlertLog alerts;
        alerts.answer = NSAlertSecondButtonReturn;
        PostLog posts;
        int cleared = 0;
        manager->showOptionShortcutAlert([&] { ++cleared; });
        EXPECT_EQ(cleared, 1);
        EXPECT_TRUE(posts.types.empty());
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].informative, zr::shortcutLocalized("Option Modifier Tips"));
        EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{zr::shortcutLocalized("Auth Accessibility"),
                                                                      zr::shortcutLocalized("Clear Option Shortcuts")}));
    }
    // Must be in place before the alert is shown, so that the delayed termination is timed by this
    // clock.
    ScopedManualClock clock;
    AlertLog alerts;
    PostLog posts;
    int terminated = 0, cleared = 0;
    NSApplication::setTerminationHandler([&] { ++terminated; });
    manager->showOptionShortcutAlert([&] { ++cleared; });
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(posts.types, std::vector<CGEventType>{CGEventType::leftMouseUp});
    // The delay is bracketed: nothing at 0.9 seconds, termination by 0.9 + 0.2 = 1.1. The main
    // queue is drained after each step so that due work gets to run.
    clock.advance(0.9);
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(terminated, 0);
    clock.advance(0.2);
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(terminated, 1);
    // The handler refers to a local counter and must be removed before the function returns.
    NSApplication::setTerminationHandler(nullptr);
}

}  // namespace
