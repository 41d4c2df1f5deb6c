/*
 * Checks how a settings address becomes the command that opens the desktop's own settings page,
 * and how the workspace runs that command. Small shell scripts in a temporary bin directory play
 * the settings programs and append how they were called to a record file, which the tests read
 * back. The desktop is picked through XDG_CURRENT_DESKTOP, so a test sets it before asking for a
 * command.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSWorkspace.h"
#include "AppKit/SettingsPanes.h"
#include "Support/TestSupport.h"

namespace {

using Command = std::optional<std::vector<std::string>>;

class SettingsPages : public ::testing::Test {
protected:
    void SetUp() override {
        // PATH holds just this bin directory, so the scripts name /bin/sh by its full path. Mode
        // 0755 is needed for them to be run at all.
        for (const char* program : {"gnome-control-center", "systemsettings"})
            ASSERT_TRUE(zrtest::writeFile(dir / ("bin/" + std::string(program)),
                                          "#!/bin/sh\nprintf '%s\\n' \"$0 $*\" >> '" + record + "'\n", 0755));
    }
    // An address that does not parse and an address without a page both come back as nullopt.
    Command command(const std::string& address) {
        auto url = NSURL::URLWithString(address);
        return url ? SettingsPanes::commandForURL(*url) : std::nullopt;
    }
    // Declared before record and path_ because both are built from it. It is also destroyed last,
    // after PATH has been put back.
    zrtest::TempDir dir;
    std::string record = dir / "record";
    zrtest::ScopedEnv path_{"PATH", (dir / "bin").c_str()};
};

// Ends with the question mark, so whatever a test appends becomes the query that selects the page.
constexpr const char* kPrefix = "x-apple.systempreferences:com.apple.preference.security?";

TEST_F(SettingsPages, PrivacyPagesByDesktop) {
    struct Case {
        const char* desktop;
        std::string anchor;
        Command expected;
    };
    // The desktop may be one entry of a colon-separated list (ubuntu:GNOME) and its case does not
    // matter (gnome). KDE has an accessibility page but none for Privacy_AllFiles, and an unknown
    // or empty anchor gives no command even on GNOME.
    const Case cases[] = {
        {"GNOME", "Privacy_Accessibility", std::vector<std::string>{"gnome-control-center", "universal-access"}},
        {"ubuntu:GNOME", "Privacy_ScreenCapture", std::vector<std::string>{"gnome-control-center", "applications"}},
        {"gnome", "Privacy_AllFiles", std::vector<std::string>{"gnome-control-center", "applications"}},
        {"KDE", "Privacy_Accessibility", std::vector<std::string>{"systemsettings", "kcm_access"}},
        {"KDE", "Privacy_AllFiles", std::nullopt},
        {"XFCE", "Privacy_Accessibility", std::nullopt},
        {"GNOME", "Privacy_Camera", std::nullopt},
        {"GNOME", "", std::nullopt},
    };
    for (const auto& c : cases) {
        zrtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(command(kPrefix + c.anchor), c.expected) << c.desktop << " " << c.anchor;
    }
    zrtest::ScopedEnv none("XDG_CURRENT_DESKTOP", nullptr);
    EXPECT_EQ(command(std::string(kPrefix) + "Privacy_Accessibility"), std::nullopt);
}

TEST_F(SettingsPages, OnlySettingsAddressesOfTheSecurityPaneWithAnInstalledProgram) {
    zrtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_FALSE(SettingsPanes::isSettingsURL(*NSURL::URLWithString("https://example.com/?Privacy_AllFiles")));
    // The scheme matches in any case, and the part after it need not name a known pane.
    EXPECT_TRUE(SettingsPanes::isSettingsURL(*NSURL::URLWithString("X-Apple.SystemPreferences:x")));
    EXPECT_EQ(command("x-apple.systempreferences:com.apple.preference.sound?Privacy_AllFiles"), std::nullopt);
    EXPECT_EQ(command("x-apple.systempreferences:com.apple.preference.security"), std::nullopt);
    // Same desktop and anchor as the first table row, so the missing program is what turns the
    // command into nullopt.
    zrtest::ScopedEnv emptyPath("PATH", (dir / "nothing").c_str());
    EXPECT_EQ(command(std::string(kPrefix) + "Privacy_Accessibility"), std::nullopt);
}

TEST_F(SettingsPages, TheWorkspaceOpensThePageOrSaysThereIsNone) {
    zrtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_TRUE(workspace->openURL(NSURL::URLWithString(std::string(kPrefix) + "Privacy_Accessibility")));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(workspace->openURL(NSURL::URLWithString(std::string(kPrefix) + "Privacy_ScreenCapture")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "This desktop has no settings page for " + std::string(kPrefix) + "Privacy_ScreenCapture\n");
    std::string text;
    // The program may not have written yet when openURL returns, so the record is polled: 200
    // tries with 50 ms between them, about ten seconds at most.
    for (int i = 0; i < 200 && text.empty(); ++i) {
        text = zrtest::readFile(record);
        if (text.empty()) ::usleep(50000);
    }
    // The script writes its own path before its arguments, so this line proves both which program
    // ran and which page it was given.
    EXPECT_EQ(text, dir / "bin/systemsettings kcm_access\n");
}

TEST_F(SettingsPages, RevealingItemsFallsBackToOpeningTheirFolder) {
    ASSERT_TRUE(zrtest::writeFile(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record + "'\n", 0755));
    // No socket exists at this path, so a request over the session bus cannot succeed and xdg-open
    // from the bin directory has to do the work.
    zrtest::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus")).c_str());
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_FALSE(workspace->activateFileViewerSelectingURLs({}));
    EXPECT_FALSE(workspace->activateFileViewerSelectingURLs({NSURL::URLWithString("https://example.com/")}));
    // Writing a file inside the bundle is what brings the Some.app directory into being.
    ASSERT_TRUE(zrtest::writeFile(dir / "Apps/Some.app/Contents/Info.plist", ""));
    EXPECT_TRUE(workspace->activateFileViewerSelectingURLs({NSURL::fileURLWithPath(dir / "Apps/Some.app", true)}));
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        text = zrtest::readFile(record);
        if (text.empty()) ::usleep(50000);
    }
    EXPECT_EQ(text, dir / "Apps\n");
}

}  // namespace
