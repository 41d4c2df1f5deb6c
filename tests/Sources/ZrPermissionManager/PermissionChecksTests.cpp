/*
 * Checks how ZrPermissionManager decides whether a permission is granted and what it does when one
 * is missing. Full disk access is decided by probe files placed in a fake home or platform root,
 * while accessibility and screen capture get the answers of a machine without a display. A missing
 * permission leads to an alert and, on its first button, to a settings page that a recorder file
 * notes down. The manager and the session are shared by the whole process, so the fixture undoes
 * files, responder and manager state after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <limits>

#include "AppKit/NSAlert.h"
#include "Foundation/UserDatabase.h"
#include "PermissionTestSupport.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrPermissionManager/PermissionResources.h"
#include "ZrPermissionManager/WindowOwnerPID.h"

namespace {

using zrtest::permissionSession;
using Type = ZrPermissionAuthType;

class PermissionChecks : public ::testing::Test {
protected:
    // A probe file left behind would grant full disk access to the next test, and a left responder
    // would refer to local variables that no longer exist.
    void TearDown() override {
        std::filesystem::remove_all(permissionSession().home + "/Library");
        std::filesystem::remove_all(permissionSession().root + "/Library");
        std::filesystem::remove(permissionSession().settingsRecord);
        NSAlert::setResponder({});
        zrtest::resetPermissionManager();
    }
    // Makes the probe file at `path` (home-relative with "~", else under
    // the platform root).
    static void place(const std::string& path) {
        // For example ~/Library/x becomes the session's home followed by /Library/x, while
        // /Library/x goes below the platform root, so the machine's real folders stay untouched.
        std::string full = path[0] == '~' ? permissionSession().home + path.substr(1) : permissionSession().root + path;
        ASSERT_TRUE(zrtest::writeFile(full, "x"));
    }
    ZrPermissionManager& manager = *ZrPermissionManager::shared();
};

TEST(PermissionAuthType, RawValuesAnchorsAndAlertTexts) {
    struct Case {
        std::uint8_t raw;
        std::optional<Type> type;
        std::string anchor, alertKey;
    };
    const Case cases[] = {
        {0, Type::none, "", ""},
        {1, Type::accessibility, "Privacy_Accessibility", "Accessibility Tips"},
        {2, Type::fullDiskAccess, "Privacy_AllFiles", "Full disk access Tips"},
        {3, Type::screenCapture, "Privacy_ScreenCapture", "ScreenCapture Tips"},
        {4, std::nullopt, "", ""},
        {255, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZrPermissionAuthTypeFromRawValue(c.raw), c.type) << int(c.raw);
        // Raw values from 4 on have no type, so there is nothing to ask for an anchor or an alert
        // text.
        if (!c.type) continue;
        EXPECT_EQ(zr::permission::settingsAnchor(*c.type), c.anchor);
        EXPECT_EQ(zr::permission::alertTextKey(*c.type), c.alertKey);
    }
}

TEST(PermissionTexts, OneTextArgumentFillsTheFormat) {
    struct Case {
        const char *format, *expected;
    };
    // The single text fills the first placeholder, plain or numbered; a second %@ has no argument
    // left and becomes empty. A doubled percent sign gives one, and a lone one at the end is kept.
    const Case cases[] = {
        {"%@ Permissions", "Velmora Permissions"}, {"Autorisations de %1$@", "Autorisations de Velmora"},
        {"100%% %@", "100% Velmora"},               {"%@ and %@", "Velmora and "},
        {"no placeholder", "no placeholder"},       {"trailing %", "trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::permission::formatWithText(c.format, "Velmora"), c.expected) << c.format;
}

TEST(PermissionTexts, EveryLanguageTranslatesEveryText) {
    auto bundle = NSBundle::moduleBundle("ZrPermissionManager");
    ASSERT_TRUE(bundle);
    const char* keys[] = {"Kind tips", "Accessibility Tips", "Full disk access Tips", "ScreenCapture Tips",
                          "To Authorize", "Cancel", "Authorize", "Accessibility permission authorization",
                          "Full disk access authorization", "Screen recording permission authorization",
                          "Permission sub Title", "Permission Title", "Display in Finder",
                          "View permission setting tutorail", "Quit App", "Skip"};
    // These texts must keep their placeholder in each translation, because the application's name
    // is put there at run time.
    const char* formats[] = {"Accessibility Tips", "Full disk access Tips", "ScreenCapture Tips", "Permission sub Title",
                             "Permission Title"};
    for (const char* language : {"zh-Hans", "zh-Hant", "en", "ja", "ko", "fr", "es", "pt-PT", "de"}) {
        auto path = bundle->pathForResource("Localizable", "strings", "", language);
        ASSERT_TRUE(path) << language;
        std::string text = zrtest::readFile(*path);
        for (const char* key : keys) EXPECT_NE(text.find("\"" + std::string(key) + "\" = \""), std::string::npos) << language << " " << key;
        for (const char* key : formats) {
            auto at = text.find("\"" + std::string(key) + "\" = \"");
            ASSERT_NE(at, std::string::npos);
            // Cuts out the one line of the entry, so a placeholder in a neighbouring entry cannot
            // satisfy the check.
            std::string line = text.substr(at, text.find('\n', at) - at);
            EXPECT_NE(line.find("%@"), std::string::npos) << language << " " << key;
        }
    }
    for (const char* image : {"Accessbility@2x.png", "Folder@2x.png", "ScreenRecording@2x.png", "search_finder@2x.png"}) {
        auto loaded = zr::permission::image(image);
        EXPECT_GT(loaded->size().width, 0) << image;
    }
    // An unknown image gives an object of width 0, not a null pointer, so callers can ask for its
    // size without a check.
    EXPECT_EQ(zr::permission::image("Missing@2x.png")->size().width, 0);
}

// The value must be a number that is whole and fits a signed 32-bit integer. So 2147483647 passes
// and 2147483648 does not, 12.0 gives 12 but 12.5 nothing, and a boolean or a text of digits is
// refused instead of converted.
TEST(PermissionWindowOwner, OnlyA32BitIntegerNamesTheOwner) {
    struct Case {
        Any value;
        std::optional<pid_t> pid;
    };
    const Case cases[] = {
        {Any(4242), 4242},
        {Any(-7), -7},
        {Any(2147483647LL), 2147483647},
        {Any(-2147483648LL), -2147483647 - 1},
        {Any(2147483648LL), std::nullopt},
        {Any(4242UL), 4242},
        {Any(18446744073709551615ULL), std::nullopt},
        {Any(12.0), 12},
        {Any(12.5), std::nullopt},
        {Any(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {Any(std::numeric_limits<double>::infinity()), std::nullopt},
        {Any(true), std::nullopt},
        {Any("4242"), std::nullopt},
        {Any(), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(zr::permission::windowOwnerPID(cases[i].value), cases[i].pid) << "case " << i;
}

TEST_F(PermissionChecks, EmptyListsAndNoneAreGranted) {
    // No requirement counts as fulfilled, and the type none is granted by definition, so neither
    // an empty list nor a list of none can block the app.
    EXPECT_TRUE(manager.isAllAuthorized({}));
    EXPECT_TRUE(manager.isAllAuthorized({Type::none, Type::none}));
    EXPECT_TRUE(manager.allAuthPassed());
    manager.setAuthTypes({ZrPermissionModel::create(Type::none, "")});
    EXPECT_TRUE(manager.allAuthPassed());
    // One missing permission fails the whole list, even next to a granted one.
    manager.setAuthTypes({ZrPermissionModel::create(Type::none, ""), ZrPermissionModel::create(Type::accessibility, "")});
    EXPECT_FALSE(manager.allAuthPassed());
}

TEST_F(PermissionChecks, EachProbeFileAloneGrantsFullDiskAccess) {
    // Confirms that no probe file is there at the start, without which the grants below would
    // prove nothing.
    EXPECT_FALSE(manager.isFullDiskAccessAuthorized());
    for (const char* path : {"~/Library/Safari/CloudTabs.db", "~/Library/Safari/Bookmarks.plist",
                             "/Library/Application Support/com.apple.TCC/TCC.db",
                             "/Library/Preferences/com.apple.TimeMachine.plist"}) {
        place(path);
        EXPECT_TRUE(manager.isFullDiskAccessAuthorized()) << path;
        EXPECT_TRUE(manager.isAllAuthorized({Type::none, Type::fullDiskAccess}));
        // An explicit denial overrules the probe file that is still in place. It is lifted again
        // right after the check so that the next path starts undenied.
        PrivacyPermissionSetDenied(PrivacyPermission::fullDiskAccess, true);
        EXPECT_FALSE(manager.isFullDiskAccessAuthorized()) << path;
        PrivacyPermissionSetDenied(PrivacyPermission::fullDiskAccess, false);
        // Both trees are cleared in each round, so the following path has to grant access by
        // itself.
        std::filesystem::remove_all(permissionSession().home + "/Library");
        std::filesystem::remove_all(permissionSession().root + "/Library");
    }
    // A probed name that is not a file but a folder without the file.
    std::filesystem::create_directories(permissionSession().home + "/Library/Safari");
    EXPECT_FALSE(manager.isFullDiskAccessAuthorized());
}

TEST_F(PermissionChecks, InASandboxTheProbeLooksInTheUsersOwnHome) {
    place("~/Library/Safari/Bookmarks.plist");
    EXPECT_TRUE(manager.isFullDiskAccessAuthorized());
    auto own = userRecordForID(::getuid());
    ASSERT_TRUE(own);
    // The test can tell the two homes apart only if they differ.
    ASSERT_NE(own->home, permissionSession().home);
    // From here on the manager takes the home from the user database, so the bookmark file placed
    // in the session's home no longer counts.
    zrtest::ScopedEnv sandbox("APP_SANDBOX_CONTAINER_ID", "com.test.PermTester");
    std::error_code ec;
    // The real home may or may not hold such a file, so the expected answer is worked out on the
    // spot. Passing an error code makes exists return false for an unreadable folder instead of
    // throwing.
    const bool ownHomeHasProbe = std::filesystem::exists(own->home + "/Library/Safari/Bookmarks.plist", ec) ||
                                 std::filesystem::exists(own->home + "/Library/Safari/CloudTabs.db", ec);
    // The two probes under the platform root need no mention here, since this test places none
    // there.
    EXPECT_EQ(manager.isFullDiskAccessAuthorized(), ownHomeHasProbe);
}

// What each check answers on a machine without a display, by emulated
// version: screen capture is granted only below 10.15.
TEST_F(PermissionChecks, HeadlessAnswersAcrossVersions) {
    // Grants full disk access for all three versions, so the combined check of two types below
    // depends on screen capture alone.
    place("~/Library/Safari/CloudTabs.db");
    struct Case {
        const char* version;
        bool screenCapture;
    };
    for (const Case& c : {Case{"10.14.6", true}, Case{"15.4", false}, Case{"26.0", false}}) {
        // Declared inside the loop so that each emulated version ends with its round, before the
        // next one begins.
        zrtest::ScopedMacOSVersion version(c.version);
        EXPECT_FALSE(manager.isAccessibilityAuthorized()) << c.version;
        EXPECT_EQ(manager.isScreenCaptureAuthorized(), c.screenCapture) << c.version;
        EXPECT_TRUE(manager.isFullDiskAccessAuthorized()) << c.version;
        EXPECT_EQ(manager.isAllAuthorized({Type::fullDiskAccess, Type::screenCapture}), c.screenCapture);
        // Accessibility is refused in each version, which makes this list fail even on 10.14.6,
        // where the other two are granted.
        EXPECT_FALSE(manager.isAllAuthorized({Type::accessibility, Type::screenCapture, Type::fullDiskAccess}));
        // Older systems grant screen capture before anything is asked.
        PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, true);
        // On 10.14.6 the answer stays true despite the denial; on 15.4 and 26.0 it was false
        // already.
        EXPECT_EQ(manager.isScreenCaptureAuthorized(), c.screenCapture) << c.version;
        PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, false);
    }
}

TEST_F(PermissionChecks, GrantedTypesAndNoneShowNoAlert) {
    int alerts = 0;
    // Counting in the responder shows that a granted type returns before an alert is built and
    // shown.
    NSAlert::setResponder([&](NSAlert&) {
        ++alerts;
        return NSAlertSecondButtonReturn;
    });
    place("/Library/Application Support/com.apple.TCC/TCC.db");
    EXPECT_TRUE(manager.checkPermission(Type::none));
    EXPECT_TRUE(manager.checkPermission(Type::fullDiskAccess));
    EXPECT_EQ(alerts, 0);
}

TEST_F(PermissionChecks, MissingPermissionAsksAndItsFirstButtonOpensTheDesktopsPage) {
    struct Case {
        Type type;
        std::string informative, page;
    };
    const Case cases[] = {
        {Type::accessibility,
         "Perm Tester needs the Accessibility permission. Open the settings, allow it, then come back to the app.",
         "universal-access"},
        {Type::fullDiskAccess, "Perm Tester needs Full Disk Access. Open the settings, allow it, then come back to the app.",
         "applications"},
        {Type::screenCapture,
         "Perm Tester needs the Screen Recording permission. Open the settings, allow it, then come back to the app.",
         "applications"},
    };
    for (const auto& c : cases) {
        // Removing the record first makes sure the page compared at the end was opened in this
        // round.
        std::filesystem::remove(permissionSession().settingsRecord);
        std::vector<std::string> seen;
        NSModalResponse answer = NSAlertSecondButtonReturn;
        // The responder holds answer by reference, so changing it between the two calls changes
        // which button is pressed.
        NSAlert::setResponder([&](NSAlert& alert) {
            EXPECT_EQ(alert.alertStyle(), NSAlertStyle::warning);
            seen.push_back(alert.messageText());
            seen.push_back(alert.informativeText());
            for (const auto& button : alert.buttons()) seen.push_back(button->title());
            return answer;
        });
        // Cancel opens nothing; the first button opens the page.
        EXPECT_FALSE(manager.checkPermission(c.type));
        answer = NSAlertFirstButtonReturn;
        // Still false after the settings were opened: the call reports the permission as it was
        // found and does not wait for the user to allow it.
        EXPECT_FALSE(manager.checkPermission(c.type));
        // Each alert adds four texts, namely message, explanation and two button titles, so two
        // alerts make eight. The second four must repeat the first.
        ASSERT_EQ(seen.size(), 8u);
        EXPECT_EQ(seen[0], "Note");
        EXPECT_EQ(seen[1], c.informative);
        EXPECT_EQ(seen[2], "Open Settings");
        EXPECT_EQ(seen[3], "Cancel");
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 4, seen.end()),
                  std::vector<std::string>(seen.begin(), seen.begin() + 4));
        // Exactly one page for two alerts shows that Cancel opened nothing. Full disk access and
        // screen capture share the applications page.
        EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord), std::vector<std::string>{c.page});
    }
}

TEST_F(PermissionChecks, WithoutAMatchingPageTheOpenerFailsClearly) {
    // The settings page depends on the desktop named in this variable, and XFCE has none for these
    // addresses.
    zrtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    testing::internal::CaptureStderr();
    manager.openFullDiskAccessSetting();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "This desktop has no settings page for "
              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles\n");
    manager.openPrivacyAccessibilitySetting();
    // Neither opener may have started a settings program, so the record must hold no line.
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 0), std::vector<std::string>{});
}

}  // namespace
