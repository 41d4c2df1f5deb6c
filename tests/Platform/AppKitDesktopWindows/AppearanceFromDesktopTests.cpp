/*
 * Runs a light-to-dark switch from a fake settings portal on the private bus through
 * DesktopAppearance into NSApp, and watches it arrive at the notification centres and at a view in
 * a window. The first test leaves the application free to follow the desktop; the second pins its
 * appearance and then lets go. In both, the portal must have been read before NSApp starts
 * following, so that the later switch is the only change counted.
 */
#include "DesktopWindowTesting.h"

#include "AppKit/DesktopAppearance.h"
#include "FakePortal.h"
#include "Foundation/NSDistributedNotificationCenter.h"

namespace {

class AppearanceView : public NSView {
public:
    using NSView::NSView;
    // Reads the appearance inside the callback, so sawDark shows that the new value is already in
    // place when the view is told.
    void viewDidChangeEffectiveAppearance() override {
        ++changes;
        sawDark = effectiveAppearance()->isDark();
    }
    int changes = 0;
    bool sawDark = false;
};

class AppearanceFromDesktop : public joinedtest::DesktopWindowTest {
protected:
    void TearDown() override {
        // NSApp outlives the test, so it lets go of the desktop appearance before the base class
        // takes down the windows and then the bus.
        NSApp()->followDesktopAppearance(nullptr);
        DesktopWindowTest::TearDown();
    }
};

TEST_F(AppearanceFromDesktop, APortalSwitchReachesTheApplicationItsObserversAndTheViews) {
    desktoptest::FakePortal portal(connect(), 2);  // light
    ASSERT_TRUE(portal.owned);
    auto desktop = DesktopAppearance::create(connect());
    // The first read is answered over the bus, so the loop has to run until it is in; following
    // earlier could count the initial value as a change.
    ASSERT_TRUE(waitFor([&] { return desktop->hasReadPortal(); }));
    NSApp()->followDesktopAppearance(desktop);
    EXPECT_FALSE(NSApp()->effectiveAppearance()->isDark());

    auto window = make(CGRectMake(100, 100, 200, 120), NSWindowStyleMaskTitled);
    auto view = std::make_shared<AppearanceView>(CGRectMake(10, 10, 50, 50));
    window->contentView()->addSubview(view);
    window->orderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));

    int applicationNotices = 0, themeNotices = 0;
    auto appToken = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSApplicationDidChangeEffectiveAppearanceNotification, Any(), nullptr, [&](const NSNotificationPtr& n) {
            EXPECT_EQ(n->object().asObject(), NSApp());
            ++applicationNotices;
        });
    auto themeToken = NSDistributedNotificationCenter::defaultCenter()->addObserverForName(
        AppleInterfaceThemeChangedNotification, Any(), nullptr, [&](const NSNotificationPtr&) { ++themeNotices; });

    portal.changeScheme(1);  // dark
    ASSERT_TRUE(waitFor([&] { return themeNotices == 1; }));
    // The wait above ends at the first theme notice. Settling gives a repeated notice time to
    // arrive, so the counts of exactly 1 below mean something.
    settle();
    EXPECT_TRUE(NSApp()->effectiveAppearance()->isDark());
    EXPECT_TRUE(NSAppearance::applicationAppearance()->isDark());
    EXPECT_EQ(applicationNotices, 1);
    EXPECT_EQ(view->changes, 1);
    EXPECT_TRUE(view->sawDark);
    EXPECT_EQ(themeNotices, 1);

    // A setting of another kind changes nothing.
    portal.changeScheme(1, "org.freedesktop.appearance", "accent-color");
    settle();
    EXPECT_EQ(applicationNotices, 1);
    EXPECT_EQ(view->changes, 1);

    // The blocks capture local counters by reference, so they must be removed before this function
    // returns.
    NSNotificationCenter::defaultCenter()->removeObserver(appToken.get());
    NSDistributedNotificationCenter::defaultCenter()->removeObserver(themeToken.get());
}

TEST_F(AppearanceFromDesktop, AForcedApplicationAppearanceHoldsButTheThemeNoticeStillGoes) {
    desktoptest::FakePortal portal(connect(), 2);
    auto desktop = DesktopAppearance::create(connect());
    ASSERT_TRUE(waitFor([&] { return desktop->hasReadPortal(); }));
    NSApp()->followDesktopAppearance(desktop);
    // From here the application's own appearance outranks the desktop's: the switch to dark still
    // produces the theme notice, but the view hears nothing.
    NSApp()->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto window = make(CGRectMake(100, 100, 200, 120));
    auto view = std::make_shared<AppearanceView>(CGRectMake(10, 10, 50, 50));
    window->contentView()->addSubview(view);
    int themeNotices = 0;
    auto themeToken = NSDistributedNotificationCenter::defaultCenter()->addObserverForName(
        AppleInterfaceThemeChangedNotification, Any(), nullptr, [&](const NSNotificationPtr&) { ++themeNotices; });

    portal.changeScheme(1);
    ASSERT_TRUE(waitFor([&] { return themeNotices == 1; }));
    EXPECT_FALSE(NSApp()->effectiveAppearance()->isDark());
    EXPECT_EQ(view->changes, 0);
    NSApp()->setAppearance(nullptr);  // back to the desktop's: dark
    // Clearing the forced appearance takes the view from light to dark within the call, so no
    // waiting is needed before this check.
    EXPECT_EQ(view->changes, 1);
    EXPECT_TRUE(view->sawDark);
    NSDistributedNotificationCenter::defaultCenter()->removeObserver(themeToken.get());
}

}  // namespace
