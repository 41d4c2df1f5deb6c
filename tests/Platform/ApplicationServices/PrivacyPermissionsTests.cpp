/*
 * Checks the answers for accessibility, screen capture and full disk access when there is no X
 * display, and how a denial changes them. A denial outlives the test that sets it, so the tests
 * share a fixture that unsets DISPLAY and lifts all three denials at the end. File probes run
 * inside a temporary directory; the trust, window list and picture calls are expected to come back
 * false or empty.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ApplicationServices/AXIsProcessTrusted.h"
#include "ApplicationServices/CGWindowList.h"
#include "ApplicationServices/PrivacyPermissions.h"
#include "Support/TestSupport.h"

namespace {

class Headless : public ::testing::Test {
protected:
    void TearDown() override {
        // A denial left in place would change what the next test sees.
        // DenyingOnePermissionLeavesTheOthers lifts nothing itself and relies on this loop.
        for (auto p : {PrivacyPermission::accessibility, PrivacyPermission::screenCapture, PrivacyPermission::fullDiskAccess})
            PrivacyPermissionSetDenied(p, false);
    }
    zrtest::TempDir dir;
    zrtest::ScopedEnv display_{"DISPLAY", nullptr};
};

TEST_F(Headless, GuardedFilesOpenWhenTheyExistAndFullDiskAccessIsNotDenied) {
    ASSERT_TRUE(zrtest::writeFile(dir / "TCC.db", "secret"));
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool opens;
    };
    // A fifo without a writer must not hold the caller.
    for (const Case& c : {Case{dir / "TCC.db", true}, Case{dir / "pipe", true}, Case{dir / "missing.db", false},
                          Case{dir / "missing/inner.db", false}}) {
        EXPECT_EQ(PrivacyGuardedFileOpens(c.path), c.opens) << c.path;
        // The denial is set and lifted within each pass, so the next path starts from the undenied
        // state.
        PrivacyPermissionSetDenied(PrivacyPermission::fullDiskAccess, true);
        EXPECT_TRUE(PrivacyPermissionIsDenied(PrivacyPermission::fullDiskAccess));
        EXPECT_FALSE(PrivacyGuardedFileOpens(c.path)) << c.path;
        PrivacyPermissionSetDenied(PrivacyPermission::fullDiskAccess, false);
    }
    // The probe reads nothing: the file is as it was.
    EXPECT_EQ(zrtest::readFile(dir / "TCC.db"), "secret");
}

TEST_F(Headless, DenyingOnePermissionLeavesTheOthers) {
    PrivacyPermissionSetDenied(PrivacyPermission::screenCapture, true);
    EXPECT_TRUE(PrivacyPermissionIsDenied(PrivacyPermission::screenCapture));
    EXPECT_FALSE(PrivacyPermissionIsDenied(PrivacyPermission::accessibility));
    EXPECT_FALSE(PrivacyPermissionIsDenied(PrivacyPermission::fullDiskAccess));
}

TEST_F(Headless, WithoutADisplayNothingIsTrustedListedOrPictured) {
    EXPECT_FALSE(AXIsProcessTrusted());
    EXPECT_EQ(CGWindowListCopyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID), std::nullopt);
    EXPECT_EQ(CGWindowListCreateImage({{0, 0}, {1, 1}}, kCGWindowListOptionOnScreenOnly, kCGNullWindowID,
                                      kCGWindowImageDefault),
              nullptr);
}

TEST_F(Headless, AFixedTrustAnswerGivesWayToADenial) {
    AXSetProcessTrustedForTesting(true);
    EXPECT_TRUE(AXIsProcessTrusted());
    PrivacyPermissionSetDenied(PrivacyPermission::accessibility, true);
    EXPECT_FALSE(AXIsProcessTrusted());
    // The denial goes first and the fixed answer second. The last check then depends on the
    // missing display alone, which gives false even though nothing is denied.
    PrivacyPermissionSetDenied(PrivacyPermission::accessibility, false);
    AXSetProcessTrustedForTesting(std::nullopt);
    EXPECT_FALSE(AXIsProcessTrusted());
}

TEST_F(Headless, ListsRelativeToAWindowAreNotMade) {
    for (CGWindowListOption option : {kCGWindowListOptionOnScreenAboveWindow, kCGWindowListOptionOnScreenBelowWindow,
                                      kCGWindowListOptionIncludingWindow})
        EXPECT_EQ(CGWindowListCopyWindowInfo(option, 7), std::nullopt) << option;
    EXPECT_EQ(CGWindowListCopyWindowInfo(kCGWindowListOptionAll, 7), std::nullopt);
}

}  // namespace
