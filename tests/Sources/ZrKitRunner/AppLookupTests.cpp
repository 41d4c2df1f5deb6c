/*
 * Checks how an application is found by its identifier and how its version and other Info values
 * are read. A copy in the system's applications folder comes first, then the highest version
 * elsewhere, and copies in build folders are ignored. On an older system the system's own choice
 * is taken instead. Each test installs its bundles on a simulated machine, and lookups take
 * account of bundles added between calls.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrKit/AppInfo.h"

namespace {

using zrtest::makeApp;

class AppLookup : public ::testing::Test {
protected:
    // Turns a null URL into readable text, so a failed lookup shows up as a mismatch instead of a
    // crash.
    static std::string path(const NSURLPtr& url) { return url ? url->path() : "<none>"; }
    static Any::Dictionary info(const char* identifier, const char* version = nullptr) {
        Any::Dictionary dictionary{{"CFBundleIdentifier", identifier}};
        // Without a version the key is left out altogether, which is not the same as an empty
        // text.
        if (version) dictionary["CFBundleShortVersionString"] = version;
        return dictionary;
    }

    zrtest::ScopedApplicationsMachine machine_;
};

TEST_F(AppLookup, ACopyUnderApplicationsComesFirst) {
    // This copy is newer, 2.0 against 1.5, yet loses: the place outranks the version. AppVersion
    // follows the same choice and gives 1.5.
    makeApp(machine_.userApplications(), "Download", info("com.test.A", "2.0"));
    auto installed = makeApp(machine_.systemApplications(), "Installed", info("com.test.A", "1.5"));
    EXPECT_EQ(path(AppUrl("com.test.A")), installed);
    EXPECT_TRUE(AppIsInstalled("com.test.A"));
    EXPECT_EQ(AppVersion("com.test.A"), "1.5");
}

TEST_F(AppLookup, ElsewhereTheNewestVersionWins) {
    makeApp(machine_.userApplications(), "Nine", info("com.test.B", "1.9"));
    // Versions are compared by number, part by part: 1.10 beats 1.9 because 10 is greater than 9,
    // although as text it would sort lower. The copy also lies in a subfolder, which is searched
    // too.
    auto ten = makeApp(machine_.userApplications() + "/Tools", "Ten", info("com.test.B", "1.10"));
    EXPECT_EQ(path(AppUrl("com.test.B")), ten);
    EXPECT_EQ(AppVersion("com.test.B"), "1.10");
}

TEST_F(AppLookup, ACopyWithoutVersionSortsAsZero) {
    makeApp(machine_.userApplications(), "Unversioned", info("com.test.C"));
    auto versioned = makeApp(machine_.userApplications(), "Versioned", info("com.test.C", "0.1"));
    EXPECT_EQ(path(AppUrl("com.test.C")), versioned);
    // Equal versions keep the order in which the system lists the copies.
    auto first = makeApp(machine_.userApplications(), "First", info("com.test.D", "0"));
    // Having no version it counts as 0 and so ties with the "0" of the first copy.
    makeApp(machine_.userApplications(), "Second", info("com.test.D"));
    EXPECT_EQ(path(AppUrl("com.test.D")), first);
}

TEST_F(AppLookup, UnknownIdentifiersFindNothing) {
    EXPECT_EQ(AppUrl("com.test.None"), nullptr);
    EXPECT_FALSE(AppIsInstalled("com.test.None"));
    EXPECT_EQ(AppVersion("com.test.None"), std::nullopt);
    EXPECT_EQ(AppInfoValue("CFBundleName", "com.test.None"), std::nullopt);
}

TEST_F(AppLookup, InfoValuesMustBeText) {
    Any::Dictionary dictionary = info("com.test.E", "3.1");
    dictionary["CFBundleName"] = "Editor";
    // A number is not converted to text: asking for this key gives no value, just like a missing
    // key.
    dictionary["LSMinimumSystemVersion"] = 12;
    auto bundle = makeApp(machine_.userApplications(), "Editor", dictionary);
    EXPECT_EQ(AppInfoValue("CFBundleName", "com.test.E"), "Editor");
    EXPECT_EQ(AppInfoValue("LSMinimumSystemVersion", "com.test.E"), std::nullopt);
    EXPECT_EQ(AppInfoValue("Missing", "com.test.E"), std::nullopt);
    // Given a URL, the version is read from that bundle without a lookup by identifier. A bundle
    // that is gone or a null URL gives no value.
    EXPECT_EQ(AppVersion(NSURL::fileURLWithPath(bundle)), "3.1");
    EXPECT_EQ(AppVersion(NSURL::fileURLWithPath(machine_.userApplications() + "/Gone.app")), std::nullopt);
    EXPECT_EQ(AppVersion(NSURLPtr()), std::nullopt);
}

TEST(AppLookupBuildFolders, CopiesInTheDeveloperToolsBuildFoldersDoNotCount) {
    zrtest::ScopedApplicationsMachine machine;
    zrtest::TempDir dir;
    const std::string build = dir / "Library/Developer/Xcode/DerivedData/Products";
    // The colon separates two folders to search. The second has no application yet, so at first
    // the build is the only copy and nothing is found.
    zrtest::ScopedEnv folders("ZR_APPLICATIONS_PATH", (build + ":" + (dir / "Other")).c_str());
    makeApp(build, "Built", {{"CFBundleIdentifier", "com.test.F"}, {"CFBundleShortVersionString", "9.0"}});
    EXPECT_EQ(AppUrl("com.test.F"), nullptr);
    EXPECT_FALSE(AppIsInstalled("com.test.F"));
    // With 1.0 this copy is older than the 9.0 build and still wins, as the build does not take
    // part in the comparison.
    auto other = makeApp(dir / "Other", "Release", {{"CFBundleIdentifier", "com.test.F"},
                                                    {"CFBundleShortVersionString", "1.0"}});
    ASSERT_NE(AppUrl("com.test.F"), nullptr);
    EXPECT_EQ(AppUrl("com.test.F")->path(), other);
    {
        // Older systems take the system's own choice, unless it is a build.
        zrtest::ScopedMacOSVersion older("11.7");
        // The system picks the 9.0 build; it is rejected and the release copy is not tried in its
        // place.
        EXPECT_EQ(AppUrl("com.test.F"), nullptr);
    }
}

TEST_F(AppLookup, OlderSystemsTakeTheSystemsChoice) {
    auto download = makeApp(machine_.userApplications(), "Download", info("com.test.G", "2.0"));
    makeApp(machine_.systemApplications(), "Installed", info("com.test.G", "1.5"));
    zrtest::ScopedMacOSVersion older("11.7");
    // The same arrangement as in the first test gives the opposite result: here the copy in the
    // system's applications folder has no precedence.
    EXPECT_EQ(path(AppUrl("com.test.G")), download);
}

}  // namespace
