/*
 * Pins the raw numbers, language codes and titles of LanguageType, and the starting state and
 * setters of ZrLanguageModel. The raw values and codes are what the rest of the language module
 * converts from and to, so a changed row here means changed behaviour there.
 */
#include <gtest/gtest.h>

#include "ZrLanguage/LanguageType.h"
#include "ZrLanguage/ZrLanguage.h"

namespace {

TEST(LanguageType, RawValuesZeroToNineOnly) {
    EXPECT_EQ(zr::languageTypeFromRawValue(0), LanguageType::followSystem);
    EXPECT_EQ(zr::languageTypeFromRawValue(9), LanguageType::german);
    // Ten is the first value past the enumeration; it and 255, the largest a byte holds, give none
    // instead of an invalid enumerator.
    EXPECT_EQ(zr::languageTypeFromRawValue(10), std::nullopt);
    EXPECT_EQ(zr::languageTypeFromRawValue(255), std::nullopt);
    for (std::uint8_t raw = 0; raw < 10; ++raw) EXPECT_EQ(zr::rawValue(*zr::languageTypeFromRawValue(raw)), raw);
}

TEST(LanguageType, CodesAndTitles) {
    struct Row {
        LanguageType type;
        const char* code;
        const char* title;
    } rows[] = {
        {LanguageType::chineseSimplified, "zh-Hans", "🇨🇳 简体中文"},
        {LanguageType::chineseTraditional, "zh-Hant", "🇭🇰 繁體中文"},
        {LanguageType::english, "en", "🇬🇧 English"},
        {LanguageType::japanese, "ja", "🇯🇵 日本語"},
        {LanguageType::korean, "ko", "🇰🇷 한국어"},
        {LanguageType::french, "fr", "🇫🇷 Français"},
        {LanguageType::spanish, "es", "🇪🇸 Español"},
        {LanguageType::portuguese, "pt-PT", "🇵🇹 Português"},
        {LanguageType::german, "de", "🇩🇪 Deutsch"},
    };
    // Codes are compared exactly, including the script or region part, as in zh-Hans and pt-PT.
    for (const auto& row : rows) {
        EXPECT_EQ(ZrLanguage::code(row.type), row.code);
        EXPECT_EQ(ZrLanguage::title(row.type), row.title);
    }
    // Following the system has no code of its own, so the empty text stands for it.
    EXPECT_EQ(ZrLanguage::code(LanguageType::followSystem), "");
}

TEST(ZrLanguageModel, StartsFollowingTheSystemWithEmptyTexts) {
    ZrLanguageModel model;
    EXPECT_EQ(model.languageType(), LanguageType::followSystem);
    EXPECT_EQ(model.code(), "");
    EXPECT_EQ(model.title(), "");
    // The three fields are set one by one: choosing a type does not have to agree with the code or
    // title, which the caller supplies.
    model.setLanguageType(LanguageType::french);
    model.setCode("fr");
    model.setTitle("French");
    EXPECT_EQ(model.languageType(), LanguageType::french);
    EXPECT_EQ(model.code(), "fr");
    EXPECT_EQ(model.title(), "French");
}

}  // namespace
