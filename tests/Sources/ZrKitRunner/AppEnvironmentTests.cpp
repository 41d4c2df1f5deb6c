/*
 * Checks how the app's distribution channel is worked out from the authority lines a code-signing
 * tool prints, and how sandboxing and testing are decided. The fixture puts a script in place of
 * the tool, so a test chooses its output and exit status and can read back the arguments it
 * received. detect() runs the tool on each call, while AppRunningEnvironment() keeps its first
 * answer. The rules for raw values, authority lines and the sandbox variable are checked directly,
 * without starting a tool.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "Foundation/NSBundle.h"
#include "RunnerTestSupport.h"
#include "ZrKit/AppEnvironment.h"

namespace {

using zrtest::CapturedLog;

// A fake code-signing tool that records its arguments and prints `output`
// on standard error (where the real tool writes), exiting with `status`.
class SigningEnvironment : public ::testing::Test {
protected:
    // The bundle gets its Info.plist before it becomes the main bundle, whose path the tool is
    // expected to receive.
    void SetUp() override {
        ASSERT_TRUE(zrtest::writeFile(app_ + "/Contents/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n"));
        NSBundle::setMainBundlePath(app_);
    }
    void TearDown() override { NSBundle::setMainBundlePath(std::nullopt); }

    // The output travels through a file that the script prints with cat, so quotes or percent
    // signs in it are never read by the shell. The printf line writes one argument per line.
    // Calling this again within a test changes what the next run of the tool answers.
    void fakeCodesign(const std::string& output, int status = 0) {
        zrtest::writeFile(dir_ / "output", output);
        tools_.addTool("codesign", "printf '%s\\n' \"$@\" > '" + (dir_ / "arguments") + "'\ncat '" + (dir_ / "output") +
                                       "' >&2\nexit " + std::to_string(status));
    }
    std::string arguments() { return zrtest::readFile(dir_ / "arguments"); }

    // Must come before app_, whose path is built from it.
    zrtest::TempDir dir_;
    std::string app_ = dir_ / "Sample.app";
    zrtest::ScopedToolsFolder tools_;
};

TEST(AppEnvironmentValue, RawValuesRoundTripExactly) {
    const AppEnvironment all[] = {AppEnvironment::appStore,    AppEnvironment::testFlight, AppEnvironment::developerID,
                                  AppEnvironment::adHoc,       AppEnvironment::development, AppEnvironment::other};
    // Paired by index with the array above, so both lists need the same order.
    const char* raw[] = {"App store", "TestFlight", "Developer ID", "Ad Hoc", "Development", "Other"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i].rawValue(), raw[i]);
        EXPECT_EQ(AppEnvironment::fromRawValue(raw[i]), all[i]);
    }
    // Matching is exact, including case: the raw value is "App store" with a small s, and "Other"
    // with a capital O.
    EXPECT_EQ(AppEnvironment::fromRawValue("App Store"), std::nullopt);
    EXPECT_EQ(AppEnvironment::fromRawValue("other"), std::nullopt);
    EXPECT_EQ(AppEnvironment::fromRawValue(""), std::nullopt);
    // Hash and equality must agree for the repeated adHoc to collapse, leaving two of the three
    // values.
    std::unordered_set<AppEnvironment> set{AppEnvironment::adHoc, AppEnvironment::adHoc, AppEnvironment::other};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AppEnvironmentValue, AuthorityRules) {
    // "TestFlight Beta Distribution" must be the whole value, so a trailing " (2)" gives other,
    // while the Developer ID, Distribution and Development forms match with a name after them. A
    // line matching no rule, such as a root authority, leaves the earlier match standing.
    struct Case {
        const char* output;
        AppEnvironment expected;
    } cases[] = {
        {"Identifier=x\nAuthority=Apple Mac OS Application Signing\nAuthority=Apple Root CA", AppEnvironment::appStore},
        {"Authority=TestFlight Beta Distribution", AppEnvironment::testFlight},
        {"Authority=TestFlight Beta Distribution (2)", AppEnvironment::other},
        {"Authority=Developer ID Application: Quarnix (TEAM1)", AppEnvironment::developerID},
        {"Authority=Apple Distribution: Quarnix (TEAM1)", AppEnvironment::adHoc},
        {"Authority=Apple Development: dev@example.com (X)", AppEnvironment::development},
        // The last line that matches a rule decides.
        {"Authority=Apple Development: a\nAuthority=Developer ID Application: b\nAuthority=Root", AppEnvironment::developerID},
        // A value holding "=" is cut at its last "=".
        {"Authority=Team=Apple Distribution: x", AppEnvironment::adHoc},
        {"Authority=Apple Distribution: a=b", AppEnvironment::other},
        {"Identifier=x\nTeamIdentifier=not set\nSignature=adhoc", AppEnvironment::other},
        {" Authority=Apple Development: indented", AppEnvironment::other},
        {"", AppEnvironment::other},
    };
    // Tracing the cut at the last "=": "Authority=Team=Apple Distribution: x" leaves "Apple
    // Distribution: x", which is adHoc, but "Authority=Apple Distribution: a=b" leaves only "b",
    // which matches nothing.
    for (const auto& c : cases) EXPECT_EQ(AppEnvironment::fromAuthorityLines(c.output), c.expected) << c.output;
}

TEST_F(SigningEnvironment, DetectionRunsTheToolOnTheMainBundle) {
    fakeCodesign("Executable=" + app_ + "/Contents/MacOS/Sample\nAuthority=Developer ID Application: Q (T)\n"
                 "Authority=Developer ID Certification Authority\nAuthority=Apple Root CA\n");
    CapturedLog log;
    // With this global flag on, a message gains a second line naming the source position. It is
    // set back by hand after the call so that later tests see the short form.
    Zr_LOG_MORE = true;
    EXPECT_EQ(AppEnvironment::detect(), AppEnvironment::developerID);
    Zr_LOG_MORE = false;
    // The script records one argument per line: two options, then the path of the main bundle.
    EXPECT_EQ(arguments(), "-dv\n--verbose=4\n" + app_ + "\n");
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "当前App的运行环境为：Developer ID\n👉 [ ZrKit 第63行 ] in AppEnvironment");
}

TEST_F(SigningEnvironment, AFailingToolGivesOtherWithItsOutputLogged) {
    // The spaces around the text and the final line break are missing from the logged message
    // expected below, so the output is trimmed before logging.
    fakeCodesign("  " + app_ + ": code object is not signed at all  \n", 1);
    CapturedLog log;
    Zr_LOG_MORE = true;
    EXPECT_EQ(AppEnvironment::detect(), AppEnvironment::other);
    Zr_LOG_MORE = false;
    auto lines = log.messages();
    // A tool that runs and fails logs only its error, unlike a tool that cannot be started, which
    // also logs the resulting environment.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Get AppRunningEnvironment error: " + app_ +
                            ": code object is not signed at all\n👉 [ ZrKit 第43行 ] in AppEnvironment");
}

TEST_F(SigningEnvironment, NoAuthorityLinesGiveOther) {
    fakeCodesign("Executable=x\nSignature=adhoc\n");
    EXPECT_EQ(AppEnvironment::detect(), AppEnvironment::other);
}

TEST_F(SigningEnvironment, AMissingToolGivesOtherAndLogsTheLaunchError) {
    // The tools folder is empty: the platform has no code-signing tool.
    CapturedLog log;
    EXPECT_EQ(AppEnvironment::detect(), AppEnvironment::other);
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests for a prefix, leaving the rest of the error's description open.
    // POSIX code 2 means that no such file exists.
    EXPECT_EQ(lines[0].rfind("Get AppRunningEnvironment error: Error Domain=NSPOSIXErrorDomain Code=2 ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "当前App的运行环境为：Other");
}

TEST_F(SigningEnvironment, TheRunningEnvironmentIsDetectedOnceAndKept) {
    // The script has to be in place before the first call of AppRunningEnvironment() in the
    // process, because that call fixes the answer.
    fakeCodesign("Authority=Apple Development: d (X)\n");
    EXPECT_EQ(AppRunningEnvironment(), AppEnvironment::development);
    EXPECT_TRUE(IsTesting());
    fakeCodesign("Authority=Apple Mac OS Application Signing\n");
    // The tool now reports another authority: the kept value stays development, while a direct
    // detect() sees appStore.
    EXPECT_EQ(AppRunningEnvironment(), AppEnvironment::development);
    EXPECT_EQ(AppEnvironment::detect(), AppEnvironment::appStore);
}

TEST(AppSandbox, TheContainerVariableDecidesWhateverItsValue) {
    // Only the presence of the exact name counts: an empty value is enough, and a longer name that
    // starts the same way is not.
    EXPECT_TRUE(zr::detail::environmentIsSandboxed({{"APP_SANDBOX_CONTAINER_ID", ""}}));
    EXPECT_TRUE(zr::detail::environmentIsSandboxed({{"HOME", "/h"}, {"APP_SANDBOX_CONTAINER_ID", "com.x"}}));
    EXPECT_FALSE(zr::detail::environmentIsSandboxed({{"HOME", "/h"}, {"APP_SANDBOX_CONTAINER_ID_X", "1"}}));
    EXPECT_FALSE(zr::detail::environmentIsSandboxed({}));
    // This test process runs outside any sandbox.
    EXPECT_FALSE(AppIsSanbox());
}

TEST(AppSandbox, TestingMeansDevelopmentOrTestFlight) {
    EXPECT_TRUE(zr::detail::isTestingEnvironment(AppEnvironment::development));
    EXPECT_TRUE(zr::detail::isTestingEnvironment(AppEnvironment::testFlight));
    // The loop runs over the plain Case values, and the failure message wraps each in
    // AppEnvironment to print its raw value.
    for (AppEnvironment::Case environment : {AppEnvironment::other, AppEnvironment::appStore, AppEnvironment::developerID,
                             AppEnvironment::adHoc})
        EXPECT_FALSE(zr::detail::isTestingEnvironment(environment)) << AppEnvironment(environment).rawValue();
}

}  // namespace
