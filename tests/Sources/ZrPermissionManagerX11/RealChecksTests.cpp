/*
 * Checks the permission manager's accessibility and screen-capture answers against a private X
 * display. The windows it looks at belong either to this process or to copies of a helper program
 * that the fixture installs, inside an application bundle or bare, because the answer depends on
 * who owns a window. Tests then deny a permission, change the macOS version or open a settings
 * page, and read the result from the manager, an alert count, posted mouse events or the settings
 * record. Much of this state outlives a test, so the teardown resets it.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>

#include "AppKit/CGEvent.h"
#include "AppKit/NSAlert.h"
#include "PermissionTestSupport.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/X11/XvfbServer.h"
#include "WindowOwnerProcess.h"

namespace {

using zrtest::permissionSession;
using Type = ZrPermissionAuthType;

class RealChecks : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no check runs without its display.
    void SetUp() override { ASSERT_TRUE(display_) << display_.error; }
    void TearDown() override {
        // Responders and observers set by the tests capture locals of the test body by reference.
        // Those locals are gone by now, so the callbacks must be dropped before anything else
        // raises an alert or posts an event.
        NSAlert::setResponder({});
        CGEventSetPostObserver(nullptr);
        // The record gains a line per opened page, and tests count its lines, so a leftover file
        // would shift the counts.
        std::filesystem::remove(permissionSession().settingsRecord);
        zrtest::resetPermissionManager();
    }
    // A copy of the window owner as the program of an application bundle
    // (or, without `bundle`, as a bare program) named `name`.
    std::string install(const std::string& name, bool bundle) {
        // With name "Other" and a bundle this gives Other.app/Contents/MacOS/Other below the
        // temporary directory; "Bare" without one gives bin/Bare.
        const std::string program =
            bundle ? apps.path() + "/" + name + ".app/Contents/MacOS/" + name : apps.path() + "/bin/" + name;
        if (bundle) {
            EXPECT_TRUE(zrtest::writeFile(apps.path() + "/" + name + ".app/Contents/Info.plist",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                          "<key>CFBundleIdentifier</key><string>com.test." +
                                              name + "</string><key>CFBundleExecutable</key><string>" + name +
                                              "</string></dict></plist>\n"));
        }
        std::filesystem::create_directories(std::filesystem::path(program).parent_path());
        // "Other" is installed several times into the same directory; without overwrite_existing
        // the second copy would throw.
        std::filesystem::copy_file(ZR_WINDOW_OWNER, program, std::filesystem::copy_options::overwrite_existing);
        return program;
    }

    ZrPermissionManager& manager = *ZrPermissionManager::shared();
    zrtest::TempDir apps;
    zrtest::ScopedPrivateDisplay display_;
};

TEST_F(RealChecks, AccessibilityIsGrantedByTheServerUnlessDenied) {
    EXPECT_TRUE(manager.isAccessibilityAuthorized());
    int alerts = 0;
    NSAlert::setResponder([&](NSAlert&) { return ++alerts, NSAlertSecondButtonReturn; });
    EXPECT_TRUE(manager.checkPermission(Type::accessibility));
    EXPECT_EQ(alerts, 0);
    PrivacyPermissionSetDenied(PrivacyPermission::accessibility, true);
    EXPECT_FALSE(manager.isAccessibilityAuthorized());
    // The two calls since the denial raise one alert between them, and the responder's answer does
    // not turn the refusal into a grant.
    EXPECT_FALSE(manager.checkPermission(Type::accessibility));
    EXPECT_EQ(alerts, 1);
}

TEST_F(RealChecks, ScreenCaptureNeedsANamedWindowOfAnotherApplicationThatIsNotTheDock) {
    // Only this process's own windows: not granted.
    zrtest::XClient own;
    ::Window mine = own.makeWindow(0, 0, 50, 50);
    XStoreName(own.display(), mine, "Mine");
    // Xlib takes property data of format 32 as an array of long, even where long has 64 bits, so
    // the process id is widened first.
    long self = ::getpid();
    XChangeProperty(own.display(), mine, XInternAtom(own.display(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
    own.sync();
    EXPECT_FALSE(manager.isScreenCaptureAuthorized());

    struct Case {
        const char* label;
        std::string program, window;
        bool granted;
    };
    // Each install() runs while this table is built, before the first owner process starts. A
    // window of "-" means no name is set, while "" sets an empty one, which is enough for a grant.
    const Case cases[] = {
        {"the Dock", install("Dock", true), "Dock", false},
        {"an application's window without a name", install("Other", true), "-", false},
        {"a named window of a program that is no application", install("Bare", false), "Bare", false},
        {"a named window of another application", install("Other", true), "Other", true},
        {"an empty name still counts", install("Other", true), "", true},
    };
    for (const auto& c : cases) {
        // Scoped to one iteration, so that a case is not decided by the window of the case before
        // it.
        zrtest::WindowOwnerProcess owner(c.program, c.window, "normal");
        ASSERT_TRUE(owner.ready()) << c.label;
        EXPECT_EQ(manager.isScreenCaptureAuthorized(), c.granted) << c.label;
        // Type::none adds no condition: the combined answer equals that for screen capture alone.
        EXPECT_EQ(manager.isAllAuthorized({Type::none, Type::screenCapture}), c.granted) << c.label;
        if (!c.granted) continue;
        // The same windows with screen capture denied: names are hidden.
        PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, true);
        EXPECT_FALSE(manager.isScreenCaptureAuthorized()) << c.label;
        // Lifted again, or the next case that expects a grant would fail.
        PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, false);
    }
}

TEST_F(RealChecks, ScreenCaptureAcrossVersions) {
    struct Case {
        const char* version;
        bool withoutWindows, withWindow;
    };
    // For 10.14.6 the grant needs no foreign window; for 15.4 and 26.0 it does. The first check in
    // the loop must therefore come before the owner is started.
    for (const Case& c : {Case{"10.14.6", true, true}, Case{"15.4", false, true}, Case{"26.0", false, true}}) {
        zrtest::ScopedMacOSVersion version(c.version);
        EXPECT_EQ(manager.isScreenCaptureAuthorized(), c.withoutWindows) << c.version;
        zrtest::WindowOwnerProcess owner(install("Other", true), "Other", "normal");
        ASSERT_TRUE(owner.ready());
        EXPECT_EQ(manager.isScreenCaptureAuthorized(), c.withWindow) << c.version;
    }
}

TEST_F(RealChecks, TheAccessibilityPageComesWithAReleaseWhereThePointerIs) {
    zrtest::XClient hands;
    hands.moveTo(222, 111);
    hands.sync();
    std::vector<CGEvent> posted;
    // Must be in place before the page is opened, since the release is posted during that call.
    CGEventSetPostObserver([&](CGEventTapLocation tap, const CGEvent& e) {
        EXPECT_EQ(tap, kCGHIDEventTap);
        posted.push_back(e);
    });
    manager.openPrivacyAccessibilitySetting();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].type, CGEventType::leftMouseUp);
    EXPECT_EQ(posted[0].location, (CGPoint{222, 111}));
    EXPECT_EQ(posted[0].button, kCGMouseButtonLeft);
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord), std::vector<std::string>{"universal-access"});
    // The setting turns the release off; the page still opens.
    {
        zrtest::ScopedEnv off("ZR_SYNTHETIC_MOUSE", "0");
        NSProcessInfo::reloadSettingsForTesting();
        manager.openPrivacyAccessibilitySetting();
    }
    // Reloaded a second time after the scope has restored the variable, so that the disabled
    // setting does not stay in force for later code.
    NSProcessInfo::reloadSettingsForTesting();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 2).size(), 2u);
    // The screen-capture page takes its one-pixel picture and opens.
    manager.openScreenCaptureSetting();
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 3).back(), "applications");
}

}  // namespace
