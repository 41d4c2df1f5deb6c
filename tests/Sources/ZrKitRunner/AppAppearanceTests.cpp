/*
 * Checks that the dark theme is recognised from the style in the global preferences domain, and
 * from a style name passed directly. The fixture gives each test its own preferences folder
 * through environment variables and resets the shared defaults object before and after.
 */
#include <gtest/gtest.h>

#include "Foundation/NSUserDefaults.h"
#include "Support/TestSupport.h"
#include "ZrKit/AppInfo.h"

namespace {

// Preferences in a fresh configuration folder for the scope.
class Appearance : public ::testing::Test {
protected:
    // Members are constructed before SetUp, so the variables already name the temporary folder
    // when the defaults are reset.
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }
    void setGlobal(const Any::Dictionary& domain) {
        NSUserDefaults::standardUserDefaults()->setPersistentDomain(domain, NSGlobalDomain);
    }

    // Declared first because both variables below take their paths from it.
    zrtest::TempDir dir_;
    zrtest::ScopedEnv home_{"HOME", dir_.path().c_str()};
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").c_str()};
};

TEST_F(Appearance, TheGlobalStyleDecidesIgnoringCase) {
    EXPECT_FALSE(SystemIsDarkTheme());
    setGlobal({{"AppleInterfaceStyle", "Dark"}});
    EXPECT_TRUE(SystemIsDarkTheme());
    setGlobal({{"AppleInterfaceStyle", "DARK"}, {"AppleLanguages", Any::Array{Any("en")}}});
    EXPECT_TRUE(SystemIsDarkTheme());
    setGlobal({{"AppleInterfaceStyle", "Darker"}});
    EXPECT_FALSE(SystemIsDarkTheme());
    setGlobal({{"AppleInterfaceStyle", true}});
    EXPECT_FALSE(SystemIsDarkTheme());
    // Setting the domain replaces it whole, so no style is left from the earlier steps.
    setGlobal({{"AppleLanguages", Any::Array{Any("en")}}});
    EXPECT_FALSE(SystemIsDarkTheme());
}

TEST(AppearanceName, DarkIgnoringCase) {
    for (const char* name : {"dark", "Dark", "dARK"}) EXPECT_TRUE(zr::detail::isDarkStyle(name)) << name;
    // The whole name must match: a trailing space or a longer word is not dark.
    for (const char* name : {"", "Light", "dark ", "darkness"}) EXPECT_FALSE(zr::detail::isDarkStyle(name)) << name;
}

}  // namespace
