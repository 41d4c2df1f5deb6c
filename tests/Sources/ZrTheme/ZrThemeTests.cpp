/*
 * Checks how a theme choice maps to its raw value, to its title in the user's language and to the
 * application's appearance. The titles depend on the process environment, so a global test
 * environment sets a German locale and temporary home and configuration folders before the first
 * test runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppKit/NSApplication.h"
#include "Foundation/NSBundle.h"
#include "Support/TestSupport.h"
#include "ZrTheme/ZrTheme.h"

namespace {

// A German session: the module bundle picks its language once per process,
// so the whole executable speaks German.
class GermanSession : public ::testing::Environment {
public:
    // Stands first because members are initialised in the order they are declared, and the two
    // paths below are built from it.
    zrtest::TempDir dir;

private:
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv home_{"HOME", (dir / "home").c_str()};
    // These three variables outrank LANG when a message language is chosen, so a value inherited
    // from the caller's shell could override German.
    zrtest::ScopedEnv language_{"LANGUAGE", nullptr};
    zrtest::ScopedEnv all_{"LC_ALL", nullptr};
    zrtest::ScopedEnv messages_{"LC_MESSAGES", nullptr};
    zrtest::ScopedEnv lang_{"LANG", "de_DE.UTF-8"};
};

// Constructed during static initialisation, so the variables are set before main starts.
// GoogleTest takes ownership and deletes the object.
const auto* const kSession = ::testing::AddGlobalTestEnvironment(new GermanSession);

TEST(ThemeType, RawValues) {
    EXPECT_EQ(ThemeTypeFromRawValue(0), ThemeType::automatic);
    EXPECT_EQ(ThemeTypeFromRawValue(1), ThemeType::light);
    EXPECT_EQ(ThemeTypeFromRawValue(2), ThemeType::dark);
    EXPECT_EQ(ThemeTypeFromRawValue(3), std::nullopt);
    EXPECT_EQ(ThemeTypeFromRawValue(-1), std::nullopt);
}

TEST(ZrTheme, TitlesInTheUsersLanguageInRawValueOrder) {
    EXPECT_EQ(ZrTheme::titles(), (std::vector<std::string>{"Automatisch", "Hell", "Dunkel"}));
    EXPECT_EQ(title(ThemeType::dark), "Dunkel");
}

// The lookup is exact and knows only the current language: the English title Dark and the
// lower-case dunkel both fall back to automatic, as does empty text.
TEST(ZrTheme, TitlesMapBackAndAnythingElseIsAutomatic) {
    struct Case {
        std::string title;
        ThemeType type;
    };
    const Case cases[] = {{"Automatisch", ThemeType::automatic}, {"Hell", ThemeType::light}, {"Dunkel", ThemeType::dark},
                          {"", ThemeType::automatic},            {"Dark", ThemeType::automatic},
                          {"dunkel", ThemeType::automatic}};
    for (const auto& c : cases) EXPECT_EQ(ZrTheme::type(c.title), c.type) << c.title;
}

// Reads the string tables as plain text, so languages other than the session's can be checked too.
TEST(ZrTheme, EveryLanguageOfTheBundleNamesAllThreeChoices) {
    auto bundle = NSBundle::moduleBundle("ZrTheme");
    ASSERT_TRUE(bundle);
    const std::vector<std::string> languages{"zh-Hans", "zh-Hant", "en", "ja", "ko", "fr", "es", "pt-PT", "de"};
    for (const auto& language : languages) {
        auto path = bundle->pathForResource("Localizable", "strings", "", language);
        ASSERT_TRUE(path) << language;
        std::string text = zrtest::readFile(*path);
        for (const char* key : {"\"Auto\" = ", "\"Light\" = ", "\"Dark\" = "})
            EXPECT_NE(text.find(key), std::string::npos) << language << " " << key;
    }
}

TEST(ZrTheme, ApplyingSetsTheApplicationsAppearanceAndAutomaticClearsIt) {
    ZrTheme::apply(ThemeType::dark);
    ASSERT_TRUE(NSApp()->appearance());
    EXPECT_EQ(NSApp()->appearance()->name(), NSAppearanceNameDarkAqua);
    ZrTheme::apply(ThemeType::light);
    ASSERT_TRUE(NSApp()->appearance());
    EXPECT_EQ(NSApp()->appearance()->name(), NSAppearanceNameAqua);
    // Sets an appearance first, so the null afterwards shows that automatic cleared it.
    ZrTheme::apply(ThemeType::dark);
    ZrTheme::apply(ThemeType::automatic);
    EXPECT_EQ(NSApp()->appearance(), nullptr);
}

}  // namespace
