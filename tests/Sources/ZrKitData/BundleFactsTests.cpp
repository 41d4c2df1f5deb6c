/*
 * Builds small application bundles on disk and checks which facts are read out of them: name,
 * version, build number, identifier and the owner of the executable. Most tests hand a bundle
 * straight to the detail functions, which can be asked again for another bundle. The global
 * functions read the main bundle and keep what they found, so their test has to set the main
 * bundle path before calling them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "Foundation/NSBundle.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSUserDefaults.h"
#include "Sources/ZrKitData/EnglishSession.h"
#include "Support/TestSupport.h"
#include "ZrKit/BundleFacts.h"

namespace {

// An English session with its preferences in a temporary folder, and
// application bundles made to order inside it.
class BundleFactsTest : public ::testing::Test {
protected:
    // Drops defaults made before the session moved the home and configuration folders, so that
    // they are not used here.
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        // The main bundle path is global and would otherwise point into a deleted folder in later
        // tests.
        NSBundle::setMainBundlePath(std::nullopt);
    }

    // <name>.app with the given Info.plist (none when absent), an English
    // InfoPlist.strings when given, and an executable named by the bundle.
    std::shared_ptr<NSBundle> makeApp(const std::string& name, const std::optional<AnyDictionary>& info,
                                      const std::string& localizedStrings = "", bool executable = true) {
        std::string app = dir / (name + ".app");
        std::filesystem::create_directories(app + "/Contents/Resources");
        // Without a property list the bundle is just a folder structure, which serves the case of
        // absent facts.
        if (info) {
            auto data = NSPropertyListSerialization::dataWithPropertyList(Any(*info), NSPropertyListXMLFormat_v1_0);
            EXPECT_TRUE(data && zrtest::writeFile(app + "/Contents/Info.plist", data->string()));
        }
        // Written only to en.lproj, so it takes effect because the session's language is English.
        if (!localizedStrings.empty()) {
            EXPECT_TRUE(zrtest::writeFile(app + "/Contents/Resources/en.lproj/InfoPlist.strings", localizedStrings));
        }
        if (executable) {
            // The file carries the bundle's name, so CFBundleExecutable must be given the same
            // name for it to be found. Mode 0755 makes it executable.
            EXPECT_TRUE(zrtest::writeFile(app + "/Contents/MacOS/" + name, "#!/bin/sh\n", 0755));
        }
        return NSBundle::bundleWithPath(app);
    }

    // Must stay ahead of dir, which refers to a member of it. As a member it also outlives
    // TearDown, so the reset there still sees the temporary folders.
    kittest::EnglishSession session;
    const zrtest::TempDir& dir = session.dir;
};

// The order is localised display name, plain display name, localised name, plain name, then an
// empty text. The second row shows that a plain display name wins over a localised name; a display
// name that is a number is passed over for the next candidate.
TEST_F(BundleFactsTest, AppNameTakesTheFirstTextInOrder) {
    struct Row {
        const char* name;
        std::optional<AnyDictionary> info;
        const char* strings;
        const char* expected;
    } rows[] = {
        {"LocalisedDisplay", AnyDictionary{{"CFBundleDisplayName", Any("Plain Display")}, {"CFBundleName", Any("Name")}},
         "\"CFBundleDisplayName\" = \"Localised Display\";", "Localised Display"},
        {"PlainDisplay", AnyDictionary{{"CFBundleDisplayName", Any("Plain Display")}, {"CFBundleName", Any("Name")}},
         "\"CFBundleName\" = \"Localised Name\";", "Plain Display"},
        {"LocalisedName", AnyDictionary{{"CFBundleName", Any("Name")}}, "\"CFBundleName\" = \"Localised Name\";",
         "Localised Name"},
        {"PlainName", AnyDictionary{{"CFBundleName", Any("Name")}}, "", "Name"},
        {"DisplayNotText", AnyDictionary{{"CFBundleDisplayName", Any(5)}, {"CFBundleName", Any("Name")}}, "", "Name"},
        {"NoNames", AnyDictionary{{"CFBundleIdentifier", Any("com.example.none")}}, "", ""},
        {"NoInfo", std::nullopt, "", ""},
    };
    for (const auto& row : rows) {
        auto bundle = makeApp(row.name, row.info, row.strings);
        ASSERT_TRUE(bundle) << row.name;
        EXPECT_EQ(zr::detail::bundleDisplayName(*bundle), row.expected) << row.name;
    }
}

TEST_F(BundleFactsTest, VersionBuildAndIdentifierAreTextsOrEmpty) {
    auto full = makeApp("Full", AnyDictionary{{"CFBundleShortVersionString", Any("3.2.1")},
                                              {"CFBundleVersion", Any("321")},
                                              {"CFBundleIdentifier", Any("com.example.full")}});
    EXPECT_EQ(zr::detail::bundleVersion(*full), "3.2.1");
    EXPECT_EQ(zr::detail::bundleBuildNumber(*full), "321");
    EXPECT_EQ(zr::detail::bundleIdentifierText(*full), "com.example.full");

    // Numbers are not turned into text: 3.2 and 321 both give an empty result, just like the
    // absent identifier.
    auto odd = makeApp("Odd", AnyDictionary{{"CFBundleShortVersionString", Any(3.2)}, {"CFBundleVersion", Any(321)}});
    EXPECT_EQ(zr::detail::bundleVersion(*odd), "");
    EXPECT_EQ(zr::detail::bundleBuildNumber(*odd), "");
    EXPECT_EQ(zr::detail::bundleIdentifierText(*odd), "");
}

TEST_F(BundleFactsTest, ExecutableOwnerIsTheFilesUserOrNone) {
    auto withExecutable = makeApp("Owned", AnyDictionary{{"CFBundleExecutable", Any("Owned")}});
    // The test has just created the file, so its owner is the effective user of this process.
    EXPECT_EQ(zr::detail::bundleExecutableOwner(*withExecutable), static_cast<std::int64_t>(::geteuid()));

    // The property list names an executable, but the file was not written, so there is no owner to
    // report.
    auto without = makeApp("Hollow", AnyDictionary{{"CFBundleExecutable", Any("Hollow")}}, "", false);
    EXPECT_EQ(zr::detail::bundleExecutableOwner(*without), std::nullopt);
}

// The first reading fixes the values for the rest of the process, so nothing run before this test
// in the same process may have asked for them.
TEST_F(BundleFactsTest, GlobalsAreReadOnceFromTheMainBundle) {
    std::string strings = "\"CFBundleDisplayName\" = \"Velmora Localised\";";
    // Only the files on disk are wanted here; the returned bundle is not used, since the main
    // bundle is found by its path.
    makeApp("Main",
            AnyDictionary{{"CFBundleShortVersionString", Any("1.4")},
                          {"CFBundleVersion", Any("140")},
                          {"CFBundleIdentifier", Any("com.example.main")},
                          {"CFBundleDisplayName", Any("Velmora")},
                          {"CFBundleExecutable", Any("Main")}},
            strings);
    NSBundle::setMainBundlePath(dir / "Main.app");

    EXPECT_EQ(APP_Version(), "1.4");
    EXPECT_EQ(APP_Build_Number(), "140");
    EXPECT_EQ(App_Name(), "Velmora Localised");
    EXPECT_EQ(Bundle_Id(), "com.example.main");
    EXPECT_EQ(OwnerAccountID(), static_cast<std::int64_t>(::geteuid()));

    // Another main bundle later changes nothing: the facts were kept.
    NSBundle::setMainBundlePath(std::nullopt);
    EXPECT_EQ(APP_Version(), "1.4");
    EXPECT_EQ(App_Name(), "Velmora Localised");
    EXPECT_EQ(Bundle_Id(), "com.example.main");
    // The same address twice shows that a reference to one kept string is returned, not a new text
    // per call.
    EXPECT_EQ(&APP_Version(), &APP_Version());
}

}  // namespace
