#pragma once
// The language the application runs in: the user's ordered preferences
// matched against the languages the application is localised into.

#include <optional>
#include <string>
#include <vector>

namespace zr::detail {

// The localisations that best serve the first preference any of them
// matches (language and script must agree; an exact tag, then the same
// region, then no region wins). Empty when none matches.
std::vector<std::string> preferredLocalizations(const std::vector<std::string>& localizations,
                                                const std::vector<std::string>& preferences);

// The application's language identifier: the "AppleLanguages" preference
// when there is one, else the system's preferred languages, matched
// against the localisations; else the development localisation; else "en".
std::string resolveApplicationLanguage(const std::optional<std::vector<std::string>>& appleLanguages,
                                       const std::vector<std::string>& preferredLanguages,
                                       const std::vector<std::string>& localizations,
                                       const std::optional<std::string>& developmentLocalization);

// resolveApplicationLanguage with this process's facts: the standard user
// defaults' "AppleLanguages", the platform's preferred languages and the
// main bundle's localisations.
std::string applicationLanguage();

}  // namespace zr::detail
