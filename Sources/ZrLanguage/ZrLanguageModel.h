/*
 * Carries one choice out of ZrLanguage::languages() and back into ZrLanguage::setLanguage, which
 * compares the type but stores the code.
 */
#pragma once
// One entry of the language list: its type, code and title.

#include <string>

#include "Foundation/NSObject.h"
#include "ZrLanguage/LanguageType.h"

class ZrLanguageModel : public NSObject {
public:
    ZrLanguageModel() = default;
    ZrLanguageModel(LanguageType type, std::string code, std::string title)
        : languageType_(type), code_(std::move(code)), title_(std::move(title)) {}
    std::string className() const override { return "ZrLanguageModel"; }

    LanguageType languageType() const { return languageType_; }
    // The setters are independent: a new type leaves the old code and title in place, so change
    // all three together or setLanguage stores a code of another language.
    void setLanguageType(LanguageType type) { languageType_ = type; }
    const std::string& code() const { return code_; }
    void setCode(std::string code) { code_ = std::move(code); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

private:
    LanguageType languageType_ = LanguageType::followSystem;
    std::string code_;
    std::string title_;
};
