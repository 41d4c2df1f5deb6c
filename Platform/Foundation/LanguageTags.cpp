/*
 * Reads language names of several styles into language, script and region, and writes them back as
 * one identifier. parseLanguageTag() strips the POSIX parts, maps old folder names to codes and
 * has ICU read the rest as a language tag. It then fills in a script if none was given, and
 * scriptWritten tells languageIdentifier() whether that script was stated or only derived.
 */
#include "Foundation/LanguageTags.h"

#include <unicode/uloc.h>

#include <map>

namespace foundation_detail {

namespace {

// Folder names of old bundles ("English.lproj").
const std::map<std::string, std::string, std::less<>>& legacyNames() {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"Dutch", "nl"},    {"English", "en"},  {"French", "fr"},     {"German", "de"},
        {"Italian", "it"},  {"Japanese", "ja"}, {"Korean", "ko"},     {"Portuguese", "pt"},
        {"Russian", "ru"},  {"Spanish", "es"},  {"Swedish", "sv"},    {"Danish", "da"},
        {"Finnish", "fi"},  {"Norwegian", "nb"}, {"Polish", "pl"},    {"Chinese", "zh-Hans"},
    };
    return names;
}

std::string icuPart(int32_t (*get)(const char*, char*, int32_t, UErrorCode*), const char* locale) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = get(locale, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::optional<LanguageTag> parseLanguageTag(std::string_view raw) {
    std::string text(raw);
    // POSIX locale names: language[_territory][.codeset][@modifier].
    std::string modifier;
    // The modifier is cut off before the codeset: "sr_RS.UTF-8@latin" leaves "latin" and "sr_RS",
    // which ends up as "sr-Latn-RS".
    if (auto at = text.find('@'); at != std::string::npos) {
        modifier = text.substr(at + 1);
        text.erase(at);
    }
    if (auto dot = text.find('.'); dot != std::string::npos) text.erase(dot);
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    if (auto legacy = legacyNames().find(text); legacy != legacyNames().end()) text = legacy->second;
    for (char& c : text)
        if (c == '_') c = '-';

    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    uloc_forLanguageTag(text.c_str(), locale, sizeof locale, &parsed, &status);
    // ICU can stop at a malformed part and still report success, so the count of characters it
    // read must cover the whole text.
    if (U_FAILURE(status) || parsed != static_cast<int32_t>(text.size())) return std::nullopt;

    LanguageTag tag;
    tag.language = icuPart(uloc_getLanguage, locale);
    if (tag.language.empty() || tag.language == "und") return std::nullopt;
    tag.script = icuPart(uloc_getScript, locale);
    tag.region = icuPart(uloc_getCountry, locale);
    if (tag.script.empty()) {
        if (modifier == "latin") tag.script = "Latn";
        if (modifier == "cyrillic") tag.script = "Cyrl";
    }
    // This has to be settled before the likely script is looked up, or a derived script would pass
    // for a written one. A script from the modifier counts as written.
    tag.scriptWritten = !tag.script.empty();
    if (tag.script.empty()) {
        char likely[ULOC_FULLNAME_CAPACITY] = {};
        status = U_ZERO_ERROR;
        uloc_addLikelySubtags(locale, likely, sizeof likely, &status);
        if (U_SUCCESS(status)) tag.script = icuPart(uloc_getScript, likely);
    }
    return tag;
}

std::string languageIdentifier(const LanguageTag& tag) {
    std::string id = tag.language;
    // For "en_US" the derived "Latn" is left out and the result is "en-US", while "zh_CN" becomes
    // "zh-Hans-CN".
    if (!tag.script.empty() && (tag.scriptWritten || tag.language == "zh")) id += "-" + tag.script;
    if (!tag.region.empty()) id += "-" + tag.region;
    return id;
}

}  // namespace foundation_detail
