/*
 * Runs the trust, window list, screen picture and mouse posting calls against a private X server.
 * The fixture points DISPLAY at that server, so the calls under test open their connections there.
 * Windows come from separate owner processes, found again by process id, and the pointer is moved
 * and read through a second client connection. Since that client and the poster do not share a
 * connection, the mouse test has to wait for the server to catch up.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "AppKit/CGEvent.h"
#include "ApplicationServices/AXIsProcessTrusted.h"
#include "ApplicationServices/CGWindowList.h"
#include "ApplicationServices/PrivacyPermissions.h"
#include "Foundation/NSProcessInfo.h"
#include "Support/X11/XvfbServer.h"
#include "WindowOwnerProcess.h"

namespace {

class OnXvfb : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so without the private server no test
    // goes on to use whatever DISPLAY was set before.
    void SetUp() override { ASSERT_TRUE(display_) << display_.error; }
    void TearDown() override {
        // The tests deny permissions without lifting them again, and this is where that is undone.
        for (auto p : {PrivacyPermission::accessibility, PrivacyPermission::screenCapture, PrivacyPermission::fullDiskAccess})
            PrivacyPermissionSetDenied(p, false);
    }
    // The description of `pid`'s window, if listed.
    static std::optional<AnyDictionary> windowOf(pid_t pid, CGWindowListOption option) {
        // A refused list and a list without the window both give nullopt.
        auto list = CGWindowListCopyWindowInfo(option, kCGNullWindowID);
        if (!list) return std::nullopt;
        // The first entry with a matching owner wins, and entries without an owner id are passed
        // over. The owner program publishes its process id on the window, which is what makes this
        // match possible.
        for (const Any& window : *list)
            if (auto* d = window.asDictionary(); d && (*d).count(kCGWindowOwnerPID) &&
                                                d->at(kCGWindowOwnerPID).numberAsDouble() == double(pid))
                return *d;
        return std::nullopt;
    }
    zrtest::ScopedPrivateDisplay display_;
};

TEST_F(OnXvfb, TheServerTrustsThisClientUnlessAccessibilityIsDenied) {
    EXPECT_TRUE(AXIsProcessTrusted());
    PrivacyPermissionSetDenied(PrivacyPermission::accessibility, true);
    EXPECT_FALSE(AXIsProcessTrusted());
}

TEST_F(OnXvfb, OtherClientsWindowsAreListedWithTheirNamesAndOwners) {
    // The umbrella lies outside Latin-1, so the name also checks that UTF-8 text comes through
    // whole.
    zrtest::WindowOwnerProcess named(ZR_WINDOW_OWNER, "Other Window ☂", "normal");
    zrtest::WindowOwnerProcess unnamed(ZR_WINDOW_OWNER, "-", "normal");
    // A process is ready once it has synced its mapped window with the server, so the lists below
    // cannot be taken too early.
    ASSERT_TRUE(named.ready() && unnamed.ready());
    auto window = windowOf(named.pid(), kCGWindowListExcludeDesktopElements);
    ASSERT_TRUE(window);
    EXPECT_EQ((*window)[kCGWindowName], Any("Other Window ☂"));
    EXPECT_EQ((*window)[kCGWindowIsOnscreen], Any(true));
    EXPECT_EQ((*window)[kCGWindowLayer], Any(0));
    ASSERT_TRUE((*window)[kCGWindowNumber].asInteger());
    EXPECT_GT(*(*window)[kCGWindowNumber].asInteger(), 0);
    auto bare = windowOf(unnamed.pid(), kCGWindowListOptionOnScreenOnly);
    ASSERT_TRUE(bare);
    // For "-" the owner program sets no name property, and the key is then absent rather than
    // present with empty text.
    EXPECT_FALSE(bare->count(kCGWindowName));
    // Without screen capture the names are left out, nothing else.
    PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, true);
    auto hidden = windowOf(named.pid(), kCGWindowListOptionAll);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->count(kCGWindowName));
    // The same window number shows that this is the window listed before, now without its name.
    EXPECT_EQ((*hidden)[kCGWindowNumber], (*window)[kCGWindowNumber]);
}

TEST_F(OnXvfb, DesktopWindowsAreLeftOutOnRequest) {
    zrtest::WindowOwnerProcess desktop(ZR_WINDOW_OWNER, "Desktop", "desktop");
    ASSERT_TRUE(desktop.ready());
    // Finding the window with the plain option first shows that it exists, so its absence below is
    // due to the exclusion.
    EXPECT_TRUE(windowOf(desktop.pid(), kCGWindowListOptionAll));
    EXPECT_FALSE(windowOf(desktop.pid(), kCGWindowListExcludeDesktopElements));
}

TEST_F(OnXvfb, TheScreensPictureOfARectangle) {
    auto pixel = CGWindowListCreateImage({{0, 0}, {1, 1}}, kCGWindowListOptionOnScreenOnly, kCGNullWindowID,
                                         kCGWindowImageDefault);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->width(), 1u);
    EXPECT_EQ(pixel->height(), 1u);
    // Just the top byte is compared, so the test does not depend on the colour the screen shows.
    EXPECT_EQ(pixel->pixel(0, 0) >> 24, 0xFFu);
    // Kept on the screen; nothing outside it.
    auto edge = CGWindowListCreateImage({{zrtest::kXvfbWidth - 2.5, -3}, {10, 5}}, kCGWindowListOptionOnScreenOnly,
                                        kCGNullWindowID, kCGWindowImageDefault);
    // The rectangle runs from 2.5 columns before the right edge to beyond it, and from row -3 to
    // row 2. Widened to whole pixels and cut to the screen, it leaves 3 columns and rows 0 and 1,
    // so 3 by 2.
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->width(), 3u);
    EXPECT_EQ(edge->height(), 2u);
    // One rectangle lies wholly above and left of the screen, one has an origin far beyond what an
    // int can hold, and one has no area.
    for (CGRect outside : {CGRect{{-10, -10}, {5, 5}}, CGRect{{1e300, 0}, {1, 1}}, CGRect{{0, 0}, {0, 0}}})
        EXPECT_FALSE(CGWindowListCreateImage(outside, kCGWindowListOptionOnScreenOnly, kCGNullWindowID,
                                             kCGWindowImageDefault));
    EXPECT_FALSE(CGWindowListCreateImage({{0, 0}, {1, 1}}, kCGWindowListOptionAll, kCGNullWindowID, kCGWindowImageDefault));
    PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, true);
    EXPECT_FALSE(CGWindowListCreateImage({{0, 0}, {1, 1}}, kCGWindowListOptionOnScreenOnly, kCGNullWindowID,
                                         kCGWindowImageDefault));
}

TEST_F(OnXvfb, ALeftButtonReleaseHappensWhereTheEventSays) {
    zrtest::XClient hands;
    hands.moveTo(100, 200);
    // The move must have reached the server before another connection asks for the pointer below.
    hands.sync();
    // An event created without a source carries the pointer's current position.
    auto now = CGEventCreate(nullptr);
    ASSERT_TRUE(now);
    EXPECT_EQ(CGEventGetLocation(now), (CGPoint{100, 200}));
    unsigned buttons = 0;
    // Also refreshes buttons, so the button checks further down see the state from the latest
    // query.
    auto query = [&] {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        XQueryPointer(hands.display(), hands.root(), &root, &child, &x, &y, &wx, &wy, &buttons);
        return CGPoint{double(x), double(y)};
    };
    // The events travel on the poster's own connection: wait (up to two
    // seconds) for the server to have handled them.
    auto pointer = [&](CGPoint expected, bool down = false) {
        // Waits for both the position and the button state to match. On a timeout it returns the
        // last position seen, so a failed comparison shows where the pointer really was.
        CGPoint now = query();
        for (int i = 0; i < 100 && (now != expected || bool(buttons & Button1Mask) != down); ++i) {
            ::usleep(20000);
            now = query();
        }
        return now;
    };
    // Press and release use different points, so each position check proves that its own event
    // moved the pointer.
    EXPECT_TRUE(CGEventPost(kCGHIDEventTap, CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseDown, {290, 390},
                                                                   kCGMouseButtonLeft)));
    hands.sync();
    EXPECT_EQ(pointer({290, 390}, true), (CGPoint{290, 390}));
    EXPECT_TRUE(buttons & Button1Mask);
    EXPECT_TRUE(CGEventPost(kCGHIDEventTap, CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {300, 400},
                                                                   kCGMouseButtonLeft)));
    hands.sync();
    EXPECT_EQ(pointer({300, 400}), (CGPoint{300, 400}));
    EXPECT_FALSE(buttons & Button1Mask);
    // Off the screen, or turned off by the setting: nothing moves.
    EXPECT_FALSE(CGEventPost(kCGHIDEventTap, CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {-1, 5},
                                                                    kCGMouseButtonLeft)));
    {
        zrtest::ScopedEnv off("ZR_SYNTHETIC_MOUSE", "0");
        NSProcessInfo::reloadSettingsForTesting();
        EXPECT_FALSE(CGEventPost(kCGHIDEventTap, CGEventCreateMouseEvent(nullptr, CGEventType::leftMouseUp, {20, 30},
                                                                        kCGMouseButtonLeft)));
    }
    // The end of the block has put the variable back; reading the settings again keeps the
    // switched-off state from reaching later tests.
    NSProcessInfo::reloadSettingsForTesting();
    // Nothing was posted, so a wait for the point that was refused times out.
    EXPECT_EQ(pointer({20, 30}), (CGPoint{300, 400}));
}

}  // namespace
