/*
 * Covers three kinds of theme handler: for the system theme, for the application's effective
 * appearance and for the appearance of a single view. The system tests post distributed
 * notifications or change a fake desktop portal, and then run the main loop until the result
 * arrives. The application tests swap the appearance provider and raise the change themselves, and
 * the view tests change the window's appearance; in both, handlers have run by the time the
 * triggering call returns. Setting a view handler calls it at once, while setting the other two
 * does not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppKit/DesktopAppearance.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSWindow.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/DBusRunLoopSource.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "MainLoopWait.h"
#include "NSResponder/ThemeObservation.h"
#include "Platform/AppKitDesktop/FakePortal.h"
#include "PrivateBus.h"
#include "ZrKit/AppInfo.h"
#include "Support/TestSupport.h"

namespace {

using zrtest::runMainUntil;

const char* const kThemeChanged = "AppleInterfaceThemeChangedNotification";

// A private bus for the suite, preferences in a temporary folder, and a
// sentinel notification that tells when everything posted before it has
// been delivered.
class SystemTheme : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        NSWorkspace::sharedWorkspace();
        // One bus serves the whole suite: gtest runs this once before its first test and the
        // matching teardown once after its last.
        bus = new zrtest::PrivateBus();
    }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a bus.
        ASSERT_TRUE(bus->running()) << bus->error();
        // The config member has already pointed XDG_CONFIG_HOME at the temporary folder, so
        // defaults created after this reset belong to this test.
        NSUserDefaults::resetStandardUserDefaults();
        sentinelToken = NSDistributedNotificationCenter::defaultCenter()->addObserverForName(
            "ZrThemeSentinel", {}, nullptr, [this](const NSNotificationPtr&) { ++sentinels; });
    }
    void TearDown() override {
        // The sentinel's closure captures the fixture, so it has to be unregistered before the
        // fixture is destroyed.
        NSDistributedNotificationCenter::defaultCenter()->removeObserver(sentinelToken.get());
        NSUserDefaults::resetStandardUserDefaults();
    }
    // Replaces the whole global domain instead of editing one key, so a null style also erases a
    // style set earlier.
    void setStyle(const char* style) {
        Any::Dictionary domain;
        if (style) domain["AppleInterfaceStyle"] = Any(std::string(style));
        NSUserDefaults::standardUserDefaults()->setPersistentDomain(domain, NSGlobalDomain);
    }
    // Posts the theme notification and waits until it has been delivered.
    void postThemeChange() {
        // Waiting for the count to pass its earlier value keeps sentinels of previous calls from
        // ending this wait too soon.
        const int before = sentinels;
        auto centre = NSDistributedNotificationCenter::defaultCenter();
        centre->postNotificationName(kThemeChanged, {}, {}, true);
        // Has to be posted after the theme notification: its arrival is the proof that the other
        // one has been delivered, even when no handler was called.
        centre->postNotificationName("ZrThemeSentinel", {}, {}, true);
        // A timeout here returns from this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(runMainUntil([&] { return sentinels > before; }));
    }

    static zrtest::PrivateBus* bus;
    // Declared before config, whose initialiser uses the path. Destruction runs the other way, so
    // the environment is restored before the folder object goes.
    zrtest::TempDir dir;
    zrtest::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    std::shared_ptr<NSObject> sentinelToken;
    int sentinels = 0;
};
zrtest::PrivateBus* SystemTheme::bus = nullptr;

TEST_F(SystemTheme, EachNotificationReadsTheGlobalStyle) {
    auto responder = std::make_shared<NSResponder>();
    std::vector<bool> calls;
    zr::setSystemThemeChangedHandler(*responder, [&](NSResponder& r, bool dark) {
        EXPECT_EQ(&r, responder.get());
        calls.push_back(dark);
    });
    EXPECT_TRUE(calls.empty());  // setting does not call
    EXPECT_TRUE(zr::systemThemeChangedHandler(*responder));

    // A missing style means light, and the comparison ignores case, since both spellings of dark
    // count.
    const struct {
        const char* style;
        bool dark;
    } cases[] = {{nullptr, false}, {"Dark", true}, {"dark", true}, {"Light", false}};
    for (const auto& c : cases) {
        setStyle(c.style);
        calls.clear();
        postThemeChange();
        EXPECT_EQ(calls, std::vector<bool>{c.dark}) << (c.style ? c.style : "no style");
    }
    // Unchanged still calls.
    calls.clear();
    postThemeChange();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SystemTheme, TheDesktopsChoiceDecidesAndTheGlobalStyleStandsIn) {
    // Declared before the portal and the desktop reader so that it is destroyed after them; the
    // sources it owns serve their connections while the main loop runs.
    std::vector<std::unique_ptr<DBusRunLoopSource>> served;
    auto connect = [&] {
        auto connection = DBusConnection::open(DBusConnection::Bus::session);
        EXPECT_TRUE(connection);
        if (connection) served.push_back(std::make_unique<DBusRunLoopSource>(connection));
        return connection;
    };
    desktoptest::FakePortal portal(connect(), 1);  // dark
    ASSERT_TRUE(portal.owned);
    auto desktop = DesktopAppearance::create(connect());
    // The portal's answer arrives through the main loop, so the desktop's choice is not known
    // until this wait ends.
    ASSERT_TRUE(runMainUntil([&] { return desktop->hasReadPortal(); }));
    NSApp()->followDesktopAppearance(desktop);
    auto responder = std::make_shared<NSResponder>();
    std::vector<bool> calls;
    zr::setSystemThemeChangedHandler(*responder, [&](NSResponder&, bool dark) { calls.push_back(dark); });

    // A dark desktop with no global style, or a light one.
    for (const char* style : {static_cast<const char*>(nullptr), "Light"}) {
        setStyle(style);
        // The desktop says dark in both rounds, so neither a missing style nor Light may change
        // the answer.
        EXPECT_TRUE(SystemIsDarkTheme()) << (style ? style : "no style");
        calls.clear();
        postThemeChange();
        EXPECT_EQ(calls, std::vector<bool>{true}) << (style ? style : "no style");
    }
    // The desktop turns light: its own notice says so, whatever the global
    // style.
    setStyle("Dark");
    calls.clear();
    // No theme notification is posted here; the handler has to be reached by the desktop's change
    // alone. The global style is Dark at this point, so false can only come from the portal.
    portal.changeScheme(2);
    ASSERT_TRUE(runMainUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_FALSE(SystemIsDarkTheme());
    // No preference on the desktop: the global style decides.
    portal.changeScheme(0);
    // The list was not cleared, so the second entry is the new one: with no preference on the
    // desktop, the Dark style set above gives true.
    ASSERT_TRUE(runMainUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    // With neither a desktop preference nor a global style, the answer falls back to light.
    setStyle(nullptr);
    EXPECT_FALSE(SystemIsDarkTheme());

    // The application object outlives this test, so the desktop is detached to keep it from
    // deciding the theme in later ones.
    NSApp()->followDesktopAppearance(nullptr);
    zr::setSystemThemeChangedHandler(*responder, nullptr);
}

TEST_F(SystemTheme, OneRegistrationForTwoClosuresAndNoneAfterClearing) {
    auto responder = std::make_shared<NSResponder>();
    std::vector<std::string> calls;
    zr::setSystemThemeChangedHandler(*responder, [&](NSResponder&, bool) { calls.push_back("first"); });
    // Replaces the first closure without adding an observer. A second registration would show up
    // as two entries for the one notification below.
    zr::setSystemThemeChangedHandler(*responder, [&](NSResponder&, bool) { calls.push_back("second"); });
    postThemeChange();
    EXPECT_EQ(calls, std::vector<std::string>{"second"});

    zr::setSystemThemeChangedHandler(*responder, nullptr);
    EXPECT_FALSE(zr::systemThemeChangedHandler(*responder));
    calls.clear();
    postThemeChange();
    EXPECT_TRUE(calls.empty());
}

// The handler's registration must not own the responder. Once the last outside reference is gone,
// a notification finds nobody to call.
TEST_F(SystemTheme, TheObserverDoesNotKeepTheResponderAlive) {
    std::weak_ptr<NSResponder> weak;
    int calls = 0;
    {
        auto responder = std::make_shared<NSResponder>();
        weak = responder;
        zr::setSystemThemeChangedHandler(*responder, [&](NSResponder&, bool) { ++calls; });
    }
    EXPECT_TRUE(weak.expired());
    postThemeChange();
    EXPECT_EQ(calls, 0);
}

class AppTheme : public ::testing::Test {
protected:
    // The provider is global, so it is cleared to keep one test's appearance out of the next.
    void TearDown() override { NSAppearance::setApplicationAppearanceProvider(nullptr); }
    // Changes only what a later reading returns. No handler runs until the test raises the change
    // itself.
    void setApplicationAppearance(const NSAppearanceName& name) {
        auto appearance = NSAppearance::appearanceNamed(name);
        NSAppearance::setApplicationAppearanceProvider([appearance] { return appearance; });
    }
};

// The three changes of effectiveAppearance give true, false, true, with vibrant dark counted as
// dark. The mainMenu key adds no entry, so the key is checked before a handler is called.
TEST_F(AppTheme, ChangesOfTheEffectiveAppearanceOnly) {
    auto responder = std::make_shared<NSResponder>();
    std::vector<bool> calls;
    zr::setAppThemeChangedHandler(*responder, [&](NSResponder&, bool dark) { calls.push_back(dark); });
    EXPECT_TRUE(calls.empty());
    setApplicationAppearance(NSAppearanceNameDarkAqua);
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    setApplicationAppearance(NSAppearanceNameAqua);
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    setApplicationAppearance(NSAppearanceNameVibrantDark);
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    zr::detail::applicationDidChangeValueForKey("mainMenu");
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));

    zr::setAppThemeChangedHandler(*responder, nullptr);
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(AppTheme, TheApplicationsAppearanceNoticeReachesTheHandlers) {
    auto responder = std::make_shared<NSResponder>();
    std::vector<bool> calls;
    zr::setAppThemeChangedHandler(*responder, [&](NSResponder&, bool dark) { calls.push_back(dark); });
    setApplicationAppearance(NSAppearanceNameDarkAqua);
    // Takes the public route, where the test above raised the key change directly; both must end
    // in the same handlers.
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeEffectiveAppearanceNotification);
    setApplicationAppearance(NSAppearanceNameAqua);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeEffectiveAppearanceNotification);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    zr::setAppThemeChangedHandler(*responder, nullptr);
}

TEST_F(AppTheme, AHandlerMayDropItsOwnObserver) {
    auto first = std::make_shared<NSResponder>();
    auto second = std::make_shared<NSResponder>();
    int secondCalls = 0;
    // Clears its own handler while the change is still being sent round. The second responder must
    // be reached all the same, in this round and the next, which makes two calls.
    zr::setAppThemeChangedHandler(*first, [&](NSResponder& r, bool) { zr::setAppThemeChangedHandler(r, nullptr); });
    zr::setAppThemeChangedHandler(*second, [&](NSResponder&, bool) { ++secondCalls; });
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    zr::detail::applicationDidChangeValueForKey("effectiveAppearance");
    EXPECT_EQ(secondCalls, 2);
    EXPECT_FALSE(zr::appThemeChangedHandler(*first));
}

class OverridingView : public NSView {
public:
    using NSView::NSView;
    // Leaves out the call to NSView's version on purpose, so whatever the base class does on a
    // change is skipped for this view.
    void viewDidChangeEffectiveAppearance() override { ++own; }
    int own = 0;
};

TEST(ViewTheme, CalledAtOnceThenOnEveryChange) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto view = NSView::create({{0, 0}, {10, 10}});
    window->contentView()->addSubview(view);
    std::vector<bool> calls;
    zr::setThemeChangedHandler(*view, [&](NSView& v, bool dark) {
        EXPECT_EQ(&v, view.get());
        calls.push_back(dark);
    });
    EXPECT_EQ(calls, std::vector<bool>{false});
    // The view has no appearance of its own and takes the window's, so changing the window is
    // enough to reach its handler.
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    EXPECT_EQ(calls, (std::vector<bool>{false, true, false}));

    zr::setThemeChangedHandler(*view, nullptr);
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_EQ(calls.size(), 3u);
}

TEST(ViewTheme, AnOverrideThatSkipsTheInheritedHandlingIsCalledOnlyWhenSet) {
    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto view = std::make_shared<OverridingView>(CGRect{{0, 0}, {10, 10}});
    window->contentView()->addSubview(view);
    int calls = 0;
    zr::setThemeChangedHandler(*view, [&](NSView&, bool) { ++calls; });
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_EQ(view->own, 1);
    // The one call came from setting the handler. The change of the window reached only the
    // override, which counted it in own.
    EXPECT_EQ(calls, 1);
}

}  // namespace
