#pragma once
// Language identifiers in the forms the environment and bundles use
// ("zh_CN.UTF-8", "zh-Hans-CN", "en", "English") parsed into their parts
// through ICU, for the locale and the localisation matching of bundles.

#include <optional>
#include <string>
#include <string_view>

namespace foundation_detail {

struct LanguageTag {
    std::string language;  // "zh"
    std::string script;    // "Hans", or the likely script when none was written
    std::string region;    // "CN", or empty
    bool scriptWritten = false;
};

// None for the portable "C" and "POSIX" locales and for texts ICU cannot
// read as a language.
std::optional<LanguageTag> parseLanguageTag(std::string_view text);

// The platform's language identifier: language, the script where one is
// written or where the language needs it to be read (Chinese), and region,
// joined by hyphens ("zh-Hans-CN", "en-US", "de").
std::string languageIdentifier(const LanguageTag& tag);

}  // namespace foundation_detail
