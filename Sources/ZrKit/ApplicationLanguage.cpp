/*
 * Chooses the one localisation the application runs in. applicationLanguage() gathers the
 * process's facts, resolveApplicationLanguage() picks the preference list and the fallbacks, and
 * preferredLocalizations() parses the tags with ICU and scores them. The user's order outweighs
 * the quality of a match: a weak match for the first preference beats an exact one for the second.
 */
#include "ZrKit/ApplicationLanguage.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSUserDefaults.h"

namespace zr::detail {
namespace {

// A language tag taken apart for comparison. Filling in the script lets "zh-TW", whose likely
// script is Hant, match a localisation named "zh-Hant".
struct Tag {
    std::string normalised;  // lower case, "-" separated
    std::string language;
    std::string script;      // filled in from likely subtags
    std::string region;      // as written, may be empty
    std::string likelyRegion;
};

Tag parseTag(const std::string& identifier) {
    Tag tag;
    for (char c : identifier) {
        // Makes "zh_Hant" and "zh-Hant" the same "zh-hant". Only ASCII letters are lowered, so the
        // C locale has no influence.
        c = c == '_' ? '-' : c;
        tag.normalised += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    icu::Locale locale(identifier.c_str());
    tag.language = locale.getLanguage();
    tag.region = locale.getCountry();
    UErrorCode status = U_ZERO_ERROR;
    // A copy is expanded so that the region stays as written: "en" keeps an empty region while its
    // likely region is US.
    icu::Locale likely(locale);
    likely.addLikelySubtags(status);
    // When ICU cannot expand the tag, the script and region as written are used.
    tag.script = U_SUCCESS(status) ? likely.getScript() : locale.getScript();
    tag.likelyRegion = U_SUCCESS(status) ? likely.getCountry() : tag.region;
    return tag;
}

// 0 for no match; higher is better.
int matchScore(const Tag& localization, const Tag& preference) {
    if (localization.language.empty() || localization.language != preference.language) return 0;
    if (localization.script != preference.script) return 0;
    // For the preference "en-GB", "en-GB" scores 4, "en" 2 and "en-US" 1. For the preference "en",
    // "en-US" scores 3, since US is its likely region.
    if (localization.normalised == preference.normalised) return 4;
    if (localization.region.empty()) return 2;
    return localization.region == preference.likelyRegion ? 3 : 1;
}

}  // namespace

std::vector<std::string> preferredLocalizations(const std::vector<std::string>& localizations,
                                                const std::vector<std::string>& preferences) {
    std::vector<Tag> tags;
    for (const auto& l : localizations) tags.push_back(parseTag(l));
    for (const auto& p : preferences) {
        const Tag preference = parseTag(p);
        int bestScore = 0;
        std::size_t best = 0;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            // "Base" names a resource folder, not a language. It is skipped here and not left out
            // of tags, because both lists share the index.
            if (localizations[i] == "Base") continue;
            int score = matchScore(tags[i], preference);
            // Strictly greater, so the earlier of two equally good localisations wins.
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (bestScore > 0) return {localizations[best]};
    }
    return {};
}

std::string resolveApplicationLanguage(const std::optional<std::vector<std::string>>& appleLanguages,
                                       const std::vector<std::string>& preferredLanguages,
                                       const std::vector<std::string>& localizations,
                                       const std::optional<std::string>& developmentLocalization) {
    // A list that is present but empty is still used: nothing matches, and the fallbacks below
    // decide without asking the system's list.
    const auto& preferences = appleLanguages ? *appleLanguages : preferredLanguages;
    auto matched = preferredLocalizations(localizations, preferences);
    if (!matched.empty()) return matched.front();
    // Returned as it stands, without checking that it is among the localisations.
    if (developmentLocalization) return *developmentLocalization;
    return "en";
}

std::string applicationLanguage() {
    const auto bundle = NSBundle::mainBundle();
    return resolveApplicationLanguage(NSUserDefaults::standardUserDefaults()->stringArrayForKey("AppleLanguages"),
                                      NSLocale::preferredLanguages(), bundle->localizations(),
                                      bundle->developmentLocalization());
}

}  // namespace zr::detail
