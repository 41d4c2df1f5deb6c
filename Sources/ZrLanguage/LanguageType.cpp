#include "ZrLanguage/LanguageType.h"

namespace {

struct LanguageEntry {
    const char* code;
    const char* endonym;
};

// Indexed by raw value.
constexpr LanguageEntry kLanguages[] = {
    {"", ""},
    {"zh-Hans", "🇨🇳 简体中文"},
    {"zh-Hant", "🇭🇰 繁體中文"},
    {"en", "🇬🇧 English"},
    {"ja", "🇯🇵 日本語"},
    {"ko", "🇰🇷 한국어"},
    {"fr", "🇫🇷 Français"},
    {"es", "🇪🇸 Español"},
    {"pt-PT", "🇵🇹 Português"},
    {"de", "🇩🇪 Deutsch"},
};
constexpr std::size_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

// A value outside the enumeration (only a bad cast makes one) reads as
// following the system rather than past the table.
const LanguageEntry& entry(LanguageType type) {
    auto raw = static_cast<std::size_t>(type);
    return kLanguages[raw < kLanguageCount ? raw : 0];
}

}  // namespace

namespace zr {

std::optional<LanguageType> languageTypeFromRawValue(std::uint8_t raw) {
    if (raw >= kLanguageCount) return std::nullopt;
    return static_cast<LanguageType>(raw);
}

std::uint8_t rawValue(LanguageType type) { return static_cast<std::uint8_t>(type); }

std::string languageCode(LanguageType type) { return entry(type).code; }

std::string languageEndonym(LanguageType type) { return entry(type).endonym; }

}  // namespace zr
