/*
 * Picks a localisation from a list of names and an ordered list of language preferences.
 * matchLocalization parses the names once and then takes the preferences in order, so a weak match
 * for an earlier preference beats an exact one for a later. preferredLocalizationsFromArray falls
 * back to the first name other than "Base", then to the first name, and returns nothing only for
 * an empty list.
 */
#include "Foundation/BundleLocalization.h"

#include "Foundation/LanguageTags.h"
#include "Foundation/NSBundle.h"

namespace foundation_detail {

std::optional<std::string> matchLocalization(const std::vector<std::string>& localizations,
                                             const std::vector<std::string>& preferences) {
    struct Candidate {
        const std::string* name;
        LanguageTag tag;
    };
    std::vector<Candidate> candidates;
    for (const auto& name : localizations) {
        if (name == "Base") continue;
        if (auto tag = parseLanguageTag(name)) candidates.push_back({&name, *tag});
    }
    for (const auto& preference : preferences) {
        auto wanted = parseLanguageTag(preference);
        if (!wanted) continue;
        const std::string* sameScript = nullptr;
        const std::string* otherRegion = nullptr;
        for (const auto& c : candidates) {
            if (c.tag.language != wanted->language || c.tag.script != wanted->script) continue;
            if (c.tag.region == wanted->region) return *c.name;
            if (c.tag.region.empty()) {
                // Weaker matches are only remembered, since an exact region may still follow: for
                // "en-GB", the list "en-US", "en", "en-GB" gives "en-GB".
                if (!sameScript) sameScript = c.name;
            } else if (!otherRegion) {
                otherRegion = c.name;
            }
        }
        if (sameScript) return *sameScript;
        if (otherRegion) return *otherRegion;
    }
    return std::nullopt;
}

}  // namespace foundation_detail

std::vector<std::string> NSBundle::preferredLocalizationsFromArray(
    const std::vector<std::string>& localizations, const std::optional<std::vector<std::string>>& preferences) {
    auto wanted = preferences ? *preferences : userPreferredLanguages();
    if (auto match = foundation_detail::matchLocalization(localizations, wanted)) return {*match};
    for (const auto& name : localizations)
        if (name != "Base") return {name};
    if (!localizations.empty()) return {localizations.front()};
    return {};
}
