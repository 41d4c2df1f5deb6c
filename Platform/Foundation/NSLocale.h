#pragma once
// Locales and the user's preferred languages. On this system the languages
// come from the environment (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), the
// way every program of the session sees them.

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSLocale : public NSObject {
public:
    explicit NSLocale(std::string localeIdentifier);
    static std::shared_ptr<NSLocale> localeWithLocaleIdentifier(const std::string& identifier);
    // The locale of the environment (LC_ALL, LC_MESSAGES, LANG);
    // "en_US_POSIX" for the portable C locale.
    static std::shared_ptr<NSLocale> currentLocale();
    static std::shared_ptr<NSLocale> systemLocale();

    // The user's languages in order of preference as language identifiers
    // ("zh_CN.UTF-8" gives "zh-Hans-CN", "en_GB" gives "en-GB"); never
    // empty: "en" when the environment names none.
    static std::vector<std::string> preferredLanguages();
    // "zh_CN" -> "zh-Hans-CN"; an unreadable text comes back unchanged.
    static std::string canonicalLanguageIdentifierFromString(const std::string& text);
    // "zh-Hans-CN" -> "zh_Hans_CN".
    static std::string canonicalLocaleIdentifierFromString(const std::string& text);

    std::string className() const override { return "NSLocale"; }
    std::string description() const override;

    const std::string& localeIdentifier() const { return identifier_; }
    std::string languageCode() const;
    std::string scriptCode() const;
    std::string countryCode() const;

private:
    std::string identifier_;
};
