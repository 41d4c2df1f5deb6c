/*
 * Checks how the application's language is chosen, from matching localisations against preferred
 * languages, through the fallbacks around that match, to the whole path with stored preferences
 * and a bundle. The first two tests pass everything in as arguments. The last one depends on
 * environment variables, the main bundle and the standard user defaults, which the whole process
 * shares, so it has to put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/TestSupport.h"
#include "ZrKit/ApplicationLanguage.h"

namespace {

using Strings = std::vector<std::string>;

// Preferences are tried in order and the first one with a match decides. zh-CN implies the
// simplified script, so it matches zh-Hans but not zh-Hant, and the search moves on to en-GB,
// which finds en. A plain en beats en-GB for en-US wherever it stands in the list, and Base does
// not count as a language.
TEST(ApplicationLanguage, PreferredLocalizationsMatchLanguageAndScript) {
    struct Case {
        Strings localizations;
        Strings preferences;
        // Keeps the bundle's own spelling, such as zh_CN, and is empty when nothing matches.
        Strings expected;
    };
    const Case cases[] = {
        {{"en", "zh-Hans", "de"}, {"zh-Hans-CN", "en"}, {"zh-Hans"}},
        {{"en", "zh-Hans"}, {"zh-CN"}, {"zh-Hans"}},
        {{"en", "zh_CN"}, {"zh-Hans"}, {"zh_CN"}},
        {{"en", "zh-Hant"}, {"zh-CN", "en-GB"}, {"en"}},
        {{"en", "en-GB"}, {"en-GB"}, {"en-GB"}},
        {{"en-GB", "en"}, {"en-US"}, {"en"}},
        {{"en-GB", "fr"}, {"en-US"}, {"en-GB"}},
        {{"Base", "fr"}, {"de", "fr-CA"}, {"fr"}},
        {{"Base", "fr"}, {"de"}, {}},
        {{}, {"en"}, {}},
        {{"en"}, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zr::detail::preferredLocalizations(c.localizations, c.preferences), c.expected)
            << c.preferences.size();
    }
}

// The application's own list replaces the system's languages, the result is matched against the
// localisations, then the development localisation steps in, and "en" comes last. Korean is not
// offered, so it yields "ja" or "en" depending on the fourth argument.
TEST(ApplicationLanguage, ResolutionOrder) {
    const Strings localizations{"en", "zh-Hans", "ja"};
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(Strings{"ja"}, {"zh-CN"}, localizations, "en"), "ja");
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(std::nullopt, {"zh-CN"}, localizations, "en"), "zh-Hans");
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(std::nullopt, {"ko"}, localizations, "ja"), "ja");
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(std::nullopt, {"ko"}, localizations, std::nullopt), "en");
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(std::nullopt, {"zh-CN"}, {}, std::nullopt), "en");
    // An empty "AppleLanguages" list still takes the place of the system's.
    EXPECT_EQ(zr::detail::resolveApplicationLanguage(Strings{}, {"zh-CN"}, localizations, "fr"), "fr");
}

TEST(ApplicationLanguage, ReadsThePreferenceAndTheMainBundle) {
    zrtest::TempDir config;
    zrtest::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    // These variables usually take precedence over LANG, so they are cleared to let the German
    // setting below count.
    zrtest::ScopedEnv language("LANGUAGE", nullptr);
    zrtest::ScopedEnv lcAll("LC_ALL", nullptr);
    zrtest::ScopedEnv lcMessages("LC_MESSAGES", nullptr);
    zrtest::ScopedEnv lang("LANG", "de_DE.UTF-8");
    NSBundle::setMainBundlePath(zrtest::fixturePath("strings/Menu.app"));
    // Comes after the new configuration directory, so that the defaults are set up from there and
    // not carried over from an earlier test.
    NSUserDefaults::resetStandardUserDefaults();

    // German is not offered: the development localisation decides.
    EXPECT_EQ(zr::detail::applicationLanguage(), "en");
    NSUserDefaults::standardUserDefaults()->setObject(Any(AnyArray{"zh-Hans-CN", "en"}), "AppleLanguages");
    EXPECT_EQ(zr::detail::applicationLanguage(), "zh-Hans");

    // The scoped variables restore themselves, but the preference, the defaults and the bundle
    // path have to be undone by hand.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath(std::nullopt);
}

}  // namespace
