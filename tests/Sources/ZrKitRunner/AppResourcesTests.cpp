/*
 * Checks that BundlePath resolves a resource by its full file name inside the main bundle's
 * Contents/Resources folder and gives nullopt for a name that has no file there.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "Foundation/NSBundle.h"
#include "ZrKit/AppInfo.h"

namespace {

TEST(AppResources, BundlePathFindsAResourceByItsWholeName) {
    zrtest::TempDir dir;
    std::string app = zrtest::makeApp(dir.path(), "Resources", {{"CFBundleName", "Resources"}});
    ASSERT_TRUE(zrtest::writeFile(app + "/Contents/Resources/battery.json", "[]"));
    NSBundle::setMainBundlePath(app);
    EXPECT_EQ(BundlePath("battery.json"), app + "/Contents/Resources/battery.json");
    EXPECT_EQ(BundlePath("missing.json"), std::nullopt);
    // Clears the override, which would otherwise still name this test's temporary folder.
    NSBundle::setMainBundlePath(std::nullopt);
}

}  // namespace
