// Global shortcuts against a real X server: what a user types through XTest
// reaches the registered actions, and nothing else is taken from other
// applications.

#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <X11/XKBlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <string>
#include <vector>

#include "AppKit/X11/X11KeyGrabs.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "AudioToolbox/AudioServices.h"
#include "Carbon/X11HotKeyService.h"
#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/TestSupport.h"
#include "ZrShortcutView/ZrShortcutManager.h"

namespace x11test {
namespace {

// X key codes (evdev + 8) of the keys the tests type.
constexpr unsigned kControlL = 37, kAltL = 64, kShiftL = 50, kCapsLock = 66, kKeyA = 38, kKeyK = 45, kKeyJ = 44,
                   kKeyL = 46;
constexpr NSEventModifierFlags kShift = 0x20000, kControl = 0x40000, kOption = 0x80000;

// Keeps the main thread busy in a block of the main queue, as long work
// there does, until another thread lets it go.
class MainThreadHold {
public:
    MainThreadHold() {
        DispatchQueue::main()->async([shared = shared_] {
            std::unique_lock lock(shared->mutex);
            shared->held = true;
            shared->condition.notify_all();
            shared->condition.wait(lock, [&] { return shared->released; });
            shared->over = true;
        });
    }
    ~MainThreadHold() { release(); }
    // On another thread: false when the main thread has not got to the
    // block within five seconds.
    bool waitUntilHeld() {
        std::unique_lock lock(shared_->mutex);
        return shared_->condition.wait_for(lock, std::chrono::seconds(5), [&] { return shared_->held; });
    }
    void release() {
        std::lock_guard lock(shared_->mutex);
        shared_->released = true;
        shared_->condition.notify_all();
    }
    bool over() {
        std::lock_guard lock(shared_->mutex);
        return shared_->over;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable condition;
        bool held = false, released = false, over = false;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class GlobalShortcuts : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("ZR_RESOURCE_PATH", (zrtest::binaryDir() + "/bin").c_str(), 1);
        manager = ZrShortcutManager::create();
        // Another application's focused window, which sees what is not taken.
        other = client->makeWindow(10, 10, 100, 100);
        XSelectInput(client->display(), other, KeyPressMask);
        client->sync();
        XSetInputFocus(client->display(), other, RevertToParent, CurrentTime);
        client->sync();
    }
    void TearDown() override {
        // Actions still queued would find this fixture gone.
        DispatchQueue::drainMainQueue();
        manager.reset();
        WindowSystemTest::TearDown();
    }
    // Holds the modifiers, types the key, lets everything go.
    void type(std::vector<unsigned> modifiers, unsigned keycode) {
        for (unsigned m : modifiers) client->keyDown(m);
        client->keyDown(keycode);
        client->keyUp(keycode);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) client->keyUp(*it);
        client->sync();
    }
    // Key presses of `keycode` that the other application received.
    int otherGot(unsigned keycode) {
        XSync(client->display(), False);
        int n = 0;
        XEvent ev;
        while (XCheckWindowEvent(client->display(), other, KeyPressMask, &ev))
            if (ev.xkey.keycode == keycode) ++n;
        return n;
    }
    // Moves the key presses that the other application received so far to
    // the end of `got`.
    void collect(std::vector<unsigned>& got) {
        XSync(client->display(), False);
        XEvent ev;
        while (XCheckWindowEvent(client->display(), other, KeyPressMask, &ev)) got.push_back(ev.xkey.keycode);
    }
    static long count(const std::vector<unsigned>& got, unsigned keycode) {
        return std::count(got.begin(), got.end(), keycode);
    }
    // Without serving the main run loop: collects into `got` until the other
    // application has received `keycode`; false when it has not within
    // `seconds`.
    bool otherReceives(unsigned keycode, std::vector<unsigned>& got, double seconds = 5) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            collect(got);
            if (count(got, keycode) > 0) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(client->display()), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }
    // Serves the main run loop without waiting on it, until `done` holds
    // (five seconds at most): the manual clock does not move by itself, so
    // the run loop must not sleep until a date.
    template <class Predicate>
    static bool spin(Predicate done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0));
            DispatchQueue::drainMainQueue();
            std::this_thread::yield();
        }
        return true;
    }
    void turn() {
        for (int i = 0; i < 10; ++i) {
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
            DispatchQueue::drainMainQueue();
        }
    }

    ::Window other = 0;
    std::shared_ptr<ZrShortcutManager> manager;
    std::vector<std::string> ran;
};

TEST_F(GlobalShortcuts, TypedShortcutsReachTheirActions) {
    auto k = ZrShortcut::create(40, kControl | kOption);
    ASSERT_TRUE(manager->register_(k, [this] { ran.push_back("k"); }));
    type({kControlL, kAltL}, kKeyK);
    ASSERT_TRUE(waitFor([&] { return !ran.empty(); }));
    turn();
    EXPECT_EQ(ran, std::vector<std::string>{"k"});
    EXPECT_EQ(otherGot(kKeyK), 0);
    // With caps lock on the shortcut still fires.
    type({}, kCapsLock);
    type({kControlL, kAltL}, kKeyK);
    ASSERT_TRUE(waitFor([&] { return ran.size() == 2; }));
    type({}, kCapsLock);
    // Keys nobody registered go to the focused application untouched.
    type({kControlL, kAltL}, kKeyJ);
    type({}, kKeyK);
    turn();
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(otherGot(kKeyJ), 1);
    EXPECT_EQ(otherGot(kKeyK), 0);  // read above: a plain K reaches it
}

TEST_F(GlobalShortcuts, AShortcutPressedWhileTheMainThreadIsBusyLeavesTheKeyboardFree) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> runs{0};
    std::atomic<bool> offMain{false};
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kControl | kOption), [&] {
        ++runs;
        if (std::this_thread::get_id() != mainThread) offMain = true;
    }));
    turn();
    MainThreadHold hold;
    // The user, while the main thread works: control-option-K, then J.
    std::vector<unsigned> got;
    bool held = false, jArrived = false;
    int runsWhileHeld = -1;
    std::thread user([&] {
        held = hold.waitUntilHeld();
        if (held) {
            type({kControlL, kAltL}, kKeyK);
            type({}, kKeyJ);
            jArrived = otherReceives(kKeyJ, got);
            runsWhileHeld = runs;
        }
        hold.release();
    });
    const bool served = waitFor([&] { return hold.over() && runs > 0; });
    user.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(jArrived) << "J waited for the main thread";
    EXPECT_EQ(runsWhileHeld, 0);
    EXPECT_TRUE(served);
    turn();
    collect(got);
    EXPECT_EQ(count(got, kKeyJ), 1);
    EXPECT_EQ(count(got, kKeyK), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(offMain);
}

TEST_F(GlobalShortcuts, ACombinationRegisteredTwiceSurvivesOneRemoval) {
    auto& grabs = X11KeyGrabs::shared();
    X11KeyGrabs::Combination combo{kKeyK, ControlMask | Mod1Mask};
    int first = 0, second = 0;
    auto a = X11KeyGrabs::newOwner(), b = X11KeyGrabs::newOwner();
    ASSERT_EQ(grabs.add(combo, a, X11KeyGrabs::Mode::asynchronous, [&](auto&, bool) { return ++first, true; }),
              X11KeyGrabs::Result::added);
    ASSERT_EQ(grabs.add(combo, b, X11KeyGrabs::Mode::asynchronous, [&](auto&, bool) { return ++second, true; }),
              X11KeyGrabs::Result::added);
    grabs.remove(combo, a);
    type({kControlL, kAltL}, kKeyK);
    ASSERT_TRUE(waitFor([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
    grabs.remove(combo, b);
    type({kControlL, kAltL}, kKeyK);
    turn();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(otherGot(kKeyK), 1);

    // Through the manager: registering again replaces the entry, and the
    // new registration keeps the key.
    auto k = ZrShortcut::create(40, kControl | kOption);
    ASSERT_TRUE(manager->register_(k, [this] { ran.push_back("old"); }));
    ASSERT_TRUE(manager->register_(k, [this] { ran.push_back("new"); }));
    type({kControlL, kAltL}, kKeyK);
    ASSERT_TRUE(waitFor([&] { return !ran.empty(); }));
    turn();
    EXPECT_EQ(ran, std::vector<std::string>{"new"});
    manager->unregister(k);
    EXPECT_TRUE(grabs.grabbed().empty());
}

TEST_F(GlobalShortcuts, KeysPressedWhileAShortcutIsHeldAreNeitherLostNorKept) {
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kControl | kOption), [this] { ran.push_back("k"); }));
    ASSERT_TRUE(manager->register_(ZrShortcut::create(38, kControl | kOption), [this] { ran.push_back("j"); }));
    // Rollover: control-option-K, J goes down before K comes up, then
    // control-option-J on its own. Each press of a shortcut fires it.
    for (unsigned key : {kControlL, kAltL, kKeyK, kKeyJ}) client->keyDown(key);
    for (unsigned key : {kKeyK, kKeyJ, kAltL, kControlL}) client->keyUp(key);
    type({kControlL, kAltL}, kKeyJ);
    EXPECT_TRUE(waitFor([&] { return ran.size() >= 3; }));
    turn();
    EXPECT_EQ(ran, (std::vector<std::string>{"k", "j", "j"}));

    // What is typed while a shortcut is held goes to the focused application
    // (L while control-option-J is down), and so does what follows (control-K).
    for (unsigned key : {kControlL, kAltL, kKeyJ, kKeyL}) client->keyDown(key);
    client->keyUp(kKeyL);
    client->keyUp(kKeyJ);
    client->keyUp(kAltL);
    client->keyDown(kKeyK);
    for (unsigned key : {kKeyK, kControlL}) client->keyUp(key);
    std::vector<unsigned> got;
    EXPECT_TRUE(waitFor([&] {
        collect(got);
        return count(got, kKeyK) >= 1;
    }));
    turn();
    collect(got);
    EXPECT_EQ(count(got, kKeyL), 1);
    EXPECT_EQ(count(got, kKeyK), 1);
    EXPECT_EQ(count(got, kKeyJ), 0);  // the shortcuts themselves stay taken
    EXPECT_EQ(ran, (std::vector<std::string>{"k", "j", "j", "j"}));
}

TEST_F(GlobalShortcuts, AHeldShortcutFiresOnceThroughItsRepeats) {
    // The server repeats a held key after 30 ms, every 20 ms, for this test.
    unsigned delay = 0, interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(client->display(), XkbUseCoreKbd, &delay, &interval));
    ASSERT_TRUE(XkbSetAutoRepeatRate(client->display(), XkbUseCoreKbd, 30, 20));
    XAutoRepeatOn(client->display());
    client->sync();
    int presses = 0, repeats = 0;
    auto owner = X11KeyGrabs::newOwner();
    ASSERT_EQ(X11KeyGrabs::shared().add({kKeyK, ControlMask | Mod1Mask}, owner, X11KeyGrabs::Mode::asynchronous,
                                        [&](auto&, bool isRepeat) {
                                            ++(isRepeat ? repeats : presses);
                                            return true;
                                        }),
              X11KeyGrabs::Result::added);
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kControl | kOption), [this] { ran.push_back("k"); }));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (unsigned key : {kControlL, kAltL, kKeyK}) client->keyDown(key);
        EXPECT_TRUE(waitFor([&] { return repeats >= 3 * round; }));
        for (unsigned key : {kKeyK, kAltL, kControlL}) client->keyUp(key);
        turn();
        EXPECT_EQ(presses, round);
        EXPECT_EQ(ran.size(), static_cast<std::size_t>(round));
    }
    X11KeyGrabs::shared().remove({kKeyK, ControlMask | Mod1Mask}, owner);
    XkbSetAutoRepeatRate(client->display(), XkbUseCoreKbd, delay, interval);
    client->sync();
}

TEST_F(GlobalShortcuts, AShortcutAnotherApplicationHoldsIsRefused) {
    for (unsigned lock : {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}})
        XGrabKey(client->display(), kKeyJ, ControlMask | Mod1Mask | lock, client->root(), False, GrabModeAsync,
                 GrabModeAsync);
    client->sync();
    EventHotKeyRef ref = nullptr;
    EXPECT_EQ(RegisterEventHotKey(38, controlKey | optionKey, {1, 1}, GetEventDispatcherTarget(), 0, &ref),
              eventHotKeyExistsErr);
    EXPECT_FALSE(manager->register_(ZrShortcut::create(38, kControl | kOption), [] {}));
    EXPECT_TRUE(X11KeyGrabs::shared().grabbed().empty());
    XUngrabKey(client->display(), kKeyJ, AnyModifier, client->root());
    client->sync();
    EXPECT_TRUE(manager->register_(ZrShortcut::create(38, kControl | kOption), [this] { ran.push_back("j"); }));

    // Held by us, the shortcut is refused to the other application, and
    // stays ours.
    static bool refused;
    refused = false;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    XGrabKey(client->display(), kKeyJ, ControlMask | Mod1Mask, client->root(), False, GrabModeAsync, GrabModeAsync);
    client->sync();
    XSetErrorHandler(previous);
    EXPECT_TRUE(refused);
    type({kControlL, kAltL}, kKeyJ);
    EXPECT_TRUE(waitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(otherGot(kKeyJ), 0);
}

// A keyboard layout the user picks while shortcuts are registered.
struct LayoutChange {
    const char* name;
    const char* layouts;
    const char* options;
    // Keys pressed after the change (a switch to the second layout).
    std::vector<unsigned> switchKeys;
};

// Named in the test's parameters as in its name.
void PrintTo(const LayoutChange& c, std::ostream* os) { *os << c.name; }

class GlobalShortcutsAfterALayoutChange : public GlobalShortcuts, public testing::WithParamInterface<LayoutChange> {
protected:
    void SetUp() override {
        if (zrtest::XvfbServer::available() && !zrtest::keyboardLayoutsAvailable())
            GTEST_SKIP() << "setxkbmap is not installed (scripts/setup.sh installs x11-xkb-utils)";
        GlobalShortcuts::SetUp();
    }
    void TearDown() override {
        const bool connected = client != nullptr;
        GlobalShortcuts::TearDown();
        // The next test on this server starts from the server's own map.
        if (connected) {
            EXPECT_TRUE(zrtest::setKeyboardLayout("us"));
        }
    }
};

TEST_P(GlobalShortcutsAfterALayoutChange, AShortcutStillFiresOnItsKey) {
    // Control-option-K: the key where a US keyboard has K, whatever the
    // layout makes it type.
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kControl | kOption), [this] { ran.push_back("k"); }));
    ASSERT_TRUE(zrtest::setKeyboardLayout(GetParam().layouts, GetParam().options));
    for (unsigned key : GetParam().switchKeys) type({}, key);
    type({kControlL, kAltL}, kKeyK);
    EXPECT_TRUE(waitFor([&] { return ran.size() == 1; }));
    // The key alone still types in the other application.
    type({}, kKeyK);
    turn();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(otherGot(kKeyK), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GlobalShortcutsAfterALayoutChange,
                         testing::Values(LayoutChange{"AnotherLayout", "ru", "", {}},
                                         LayoutChange{"TheSecondLayoutOfTwo", "us,ru", "grp:caps_toggle", {kCapsLock}}),
                         [](const testing::TestParamInfo<LayoutChange>& info) { return std::string(info.param.name); });

class OptionTap : public GlobalShortcuts {
protected:
    void SetUp() override {
        version.emplace("15.1");
        AXSetProcessTrustedForTesting(true);
        GlobalShortcuts::SetUp();
        config = std::make_unique<zrtest::TempDir>();
        xdg.emplace("XDG_CONFIG_HOME", config->path().c_str());
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        // A volume a tap action lowered goes back before the next test.
        if (manager) manager->systemBeepNotification();
        GlobalShortcuts::TearDown();
        AXSetProcessTrustedForTesting(std::nullopt);
        xdg.reset();
        NSUserDefaults::resetStandardUserDefaults();
        version.reset();
    }
    static void setVolume(float v) { AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, 4, &v); }
    static float volume() { return currentAlertVolume(); }

    std::optional<zrtest::ScopedMacOSVersion> version;
    std::unique_ptr<zrtest::TempDir> config;
    std::optional<zrtest::ScopedEnv> xdg;
};

TEST_F(OptionTap, OptionOnlyShortcutsGoThroughTheTap) {
    auto a = ZrShortcut::create(0, kOption);
    ASSERT_TRUE(manager->register_(a, [this] { ran.push_back("a"); }));
    ASSERT_EQ(manager->hotKeys().size(), 1u);
    EXPECT_FALSE(manager->hotKeys().begin()->second->hotKeyRef.has_value());
    EXPECT_TRUE(manager->tap());
    EXPECT_TRUE(manager->runloopSource());
    type({kAltL}, kKeyA);
    ASSERT_TRUE(waitFor([&] { return !ran.empty(); }));
    turn();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(otherGot(kKeyA), 0);
    // Ignored: the action stays quiet and the key goes on to the application.
    manager->ignore(a);
    type({kAltL}, kKeyA);
    turn();
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(otherGot(kKeyA), 1);
    manager->unignore(a);
    // Option with shift is its own shortcut; option-A no longer matches it.
    auto shifted = ZrShortcut::create(0, kOption | kShift);
    ASSERT_TRUE(manager->register_(shifted, [this] { ran.push_back("shift-a"); }));
    type({kAltL, kShiftL}, kKeyA);
    ASSERT_TRUE(waitFor([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.back(), "shift-a");
    // Unregistered, the key is the application's again.
    manager->unregisterAll();
    type({kAltL}, kKeyA);
    turn();
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_EQ(otherGot(kKeyA), 1);
}

TEST_F(OptionTap, AGrabGoneBeforeItsPressIsServedLeavesTheKeyboardWorking) {
    using Removal = std::function<void(ZrShortcutManager&, const ZrShortcutPtr&)>;
    const std::pair<const char*, Removal> removals[] = {
        {"unregistered", [](ZrShortcutManager& m, const ZrShortcutPtr& s) { m.unregister(s); }},
        {"all unregistered", [](ZrShortcutManager& m, const ZrShortcutPtr&) { m.unregisterAll(); }},
        {"tap removed", [](ZrShortcutManager& m, const ZrShortcutPtr&) { m.removeEventTap(); }},
        {"tap disabled", [](ZrShortcutManager& m, const ZrShortcutPtr&) { CGEventTapEnable(m.tap(), false); }},
    };
    for (auto& [name, removal] : removals) {
        SCOPED_TRACE(name);
        auto a = ZrShortcut::create(0, kOption);
        ASSERT_TRUE(manager->register_(a, [this] { ran.push_back("a"); }));
        ASSERT_FALSE(X11KeyGrabs::shared().grabbed().empty());
        // The press has frozen the keyboard at the server; its grab goes
        // before this process reads it.
        type({kAltL}, kKeyA);
        removal(*manager, a);
        EXPECT_TRUE(X11KeyGrabs::shared().grabbed().empty());
        type({}, kKeyK);
        // The press nobody takes any more and what is typed after it both
        // reach the focused application.
        std::vector<unsigned> got;
        EXPECT_TRUE(waitFor([&] {
            collect(got);
            return count(got, kKeyK) >= 1;
        }));
        EXPECT_EQ(got, (std::vector<unsigned>{kAltL, kKeyA, kKeyK}));
        turn();
        EXPECT_TRUE(ran.empty());
        manager->unregisterAll();
        manager->removeEventTap();
    }
}

TEST_F(OptionTap, AKeyTheBusyMainThreadCannotFilterInTimeGoesOnAndTurnsTheTapOff) {
    ScopedManualClock clock;
    ASSERT_TRUE(manager->register_(ZrShortcut::create(0, kOption), [this] { ran.push_back("a"); }));
    const auto first = manager->tap();
    ASSERT_TRUE(first);
    DispatchQueue::drainMainQueue();
    MainThreadHold hold;
    std::vector<unsigned> got;
    bool held = false, arrived = false;
    double waited = 0;
    std::thread user([&] {
        held = hold.waitUntilHeld();
        if (held) {
            type({kAltL}, kKeyA);
            type({}, kKeyJ);
            // The keys wait for the tap, on the process clock, until its
            // time limit has passed.
            for (int step = 0; step < 40 && !arrived; ++step) {
                clock.advance(0.25);
                waited += 0.25;
                arrived = otherReceives(kKeyJ, got, 0.1);
            }
        }
        hold.release();
    });
    EXPECT_TRUE(spin([&] { return hold.over(); }));
    user.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(arrived) << "the keys waited for the main thread";
    EXPECT_GE(waited, kCGEventTapCallbackTimeLimit);
    EXPECT_EQ(got, (std::vector<unsigned>{kAltL, kKeyA, kKeyJ}));
    // The main thread, back, finds the tap timed out; the key's action
    // does not run, and the polling brings a new tap.
    EXPECT_TRUE(spin([&] { return !CGEventTapIsEnabled(first); }));
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(ran.empty());
    clock.advance(1.0);
    ASSERT_TRUE(spin([&] { return manager->tap() && manager->tap() != first; }));
    type({kAltL}, kKeyA);
    ASSERT_TRUE(spin([&] { return !ran.empty(); }));
    EXPECT_EQ(otherGot(kKeyA), 0);
}

TEST_F(OptionTap, OtherRegistrationsWithOptionAreLeftToTheService) {
    ASSERT_TRUE(manager->register_(ZrShortcut::create(0, kOption), [this] { ran.push_back("tap"); }));
    ASSERT_TRUE(manager->register_(ZrShortcut::create(40, kOption | kControl), [this] { ran.push_back("service"); }));
    // The tap's key handler serves only its own entries.
    EXPECT_FALSE(manager->handleOptionKeyDown(kOption | kControl, 40));
    type({kControlL, kAltL}, kKeyK);
    ASSERT_TRUE(waitFor([&] { return !ran.empty(); }));
    turn();
    EXPECT_EQ(ran, std::vector<std::string>{"service"});
}

TEST_F(OptionTap, TheAlertVolumeIsLoweredAndComesBack) {
    ScopedManualClock clock;
    ASSERT_TRUE(manager->register_(ZrShortcut::create(0, kOption), [this] { ran.push_back("a"); }));
    setVolume(0.5f);
    EXPECT_TRUE(manager->handleOptionKeyDown(kOption, 0));
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    EXPECT_TRUE(ZrShortcutAlertVolumeMuted());
    EXPECT_FLOAT_EQ(ZrShortcutSavedAlertVolume(), 0.5f);
    EXPECT_TRUE(manager->handleOptionKeyDown(kOption, 0));  // still muted: 0.5 stays saved
    EXPECT_FLOAT_EQ(ZrShortcutSavedAlertVolume(), 0.5f);
    NSDistributedNotificationCenter::defaultCenter()->postNotificationNameInProcess("com.apple.systemBeep");
    ASSERT_TRUE(spin([&] { return !ZrShortcutAlertVolumeMuted(); }));
    EXPECT_FLOAT_EQ(volume(), 0.5f);
    EXPECT_FALSE(ZrShortcutAlertVolumeMuted());
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(ran.size(), 2u);

    // Without an alert sound the volume comes back after a second.
    EXPECT_TRUE(manager->handleOptionKeyDown(kOption, 0));
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    clock.advance(0.9);
    DispatchQueue::drainMainQueue();
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    clock.advance(0.2);
    DispatchQueue::drainMainQueue();
    EXPECT_FLOAT_EQ(volume(), 0.5f);
    EXPECT_FALSE(ZrShortcutAlertVolumeMuted());

    // A silent alert volume is left alone.
    setVolume(0.0f);
    EXPECT_TRUE(manager->handleOptionKeyDown(kOption, 0));
    EXPECT_FALSE(ZrShortcutAlertVolumeMuted());
    // Keys other than the entry's are not handled.
    EXPECT_FALSE(manager->handleOptionKeyDown(kOption | kShift, 0));
    EXPECT_FALSE(manager->handleOptionKeyDown(kOption, 1));
}

TEST_F(OptionTap, TheTapFollowsTheTrustAndComesBackAfterATimeout) {
    ScopedManualClock clock;
    auto polled = ZrShortcutManager::create();
    ASSERT_TRUE(polled->register_(ZrShortcut::create(0, kOption), [this] { ran.push_back("a"); }));
    ASSERT_TRUE(polled->tap());
    CGEventTapDisableForTimeout(polled->tap());
    EXPECT_FALSE(polled->tap());
    EXPECT_FALSE(polled->runloopSource());
    clock.advance(1.0);
    ASSERT_TRUE(spin([&] { return polled->tap() != nullptr; }));
    type({kAltL}, kKeyA);
    ASSERT_TRUE(spin([&] { return !ran.empty(); }));

    AXSetProcessTrustedForTesting(false);
    clock.advance(1.0);
    ASSERT_TRUE(spin([&] { return polled->tap() == nullptr; }));
    EXPECT_TRUE(X11KeyGrabs::shared().grabbed().empty());
    type({kAltL}, kKeyA);
    EXPECT_TRUE(spin([&] { return otherGot(kKeyA) == 1; }));  // the application's again
    EXPECT_EQ(ran.size(), 1u);
}

}  // namespace
}  // namespace x11test
