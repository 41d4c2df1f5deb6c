#pragma once
// The interface languages an application can be switched to, plus following
// the system's choice.

#include <cstdint>
#include <optional>
#include <string>

enum class LanguageType : std::uint8_t {
    followSystem = 0,
    chineseSimplified = 1,
    chineseTraditional = 2,
    english = 3,
    japanese = 4,
    korean = 5,
    french = 6,
    spanish = 7,
    portuguese = 8,
    german = 9,
};

namespace zr {
// 0 to 9 give their type; anything above gives none.
std::optional<LanguageType> languageTypeFromRawValue(std::uint8_t raw);
std::uint8_t rawValue(LanguageType type);
// The language code stored in "AppleLanguages" ("" for followSystem).
std::string languageCode(LanguageType type);
// The entry's own name as the language list shows it (flag and endonym);
// followSystem has none here, its title is localised.
std::string languageEndonym(LanguageType type);
}  // namespace zr
