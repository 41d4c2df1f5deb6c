#pragma once
// Choosing a bundle's localisation for the user's language preferences.

#include <optional>
#include <string>
#include <vector>

namespace foundation_detail {

// The localisation that best serves the first preference that any
// localisation serves: same language, script and region; else same language
// and script without a region; else same language and script with another
// region (the first such in the list). Scripts are compared with the likely
// script filled in, so "zh-CN" meets "zh-Hans" but never "zh-Hant". "Base"
// never matches a preference. None when no preference is served.
std::optional<std::string> matchLocalization(const std::vector<std::string>& localizations,
                                             const std::vector<std::string>& preferences);

}  // namespace foundation_detail
