#include "ZrLanguage/ZrLanguage.h"

#include "Foundation/NSUserDefaults.h"
#include "ZrLanguage/ZrLanguageBundle.h"

namespace {

constexpr const char* kAppleLanguages = "AppleLanguages";
constexpr std::uint8_t kLastRawValue = static_cast<std::uint8_t>(LanguageType::german);

// Stores the choice as the application's own preference: a one-element list
// of the code, or no entry at all to follow the system.
void storeChoice(LanguageType type, const std::string& code) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (type == LanguageType::followSystem)
        defaults->removeObjectForKey(kAppleLanguages);
    else
        defaults->setObject(Any(AnyArray{Any(code)}), kAppleLanguages);
    defaults->synchronize();
}

// The stored first entry when the value is a non-empty array of texts whose
// first text is not empty.
std::optional<std::string> storedFirstLanguage() {
    auto value = NSUserDefaults::standardUserDefaults()->objectForKey(kAppleLanguages);
    const AnyArray* entries = value ? value->asArray() : nullptr;
    if (!entries || entries->empty()) return std::nullopt;
    for (const auto& entry : *entries)
        if (!entry.asString()) return std::nullopt;
    const std::string& first = *entries->front().asString();
    if (first.empty()) return std::nullopt;
    return first;
}

}  // namespace

std::vector<std::shared_ptr<ZrLanguageModel>> ZrLanguage::languages() {
    std::vector<std::shared_ptr<ZrLanguageModel>> models;
    for (std::uint8_t raw = 0; raw <= kLastRawValue; ++raw) {
        auto type = static_cast<LanguageType>(raw);
        models.push_back(std::make_shared<ZrLanguageModel>(type, code(type), title(type)));
    }
    return models;
}

LanguageType ZrLanguage::currentLanguageType() {
    auto first = storedFirstLanguage();
    if (!first) {
        // Repair what the application cannot read; the system's choice
        // applies meanwhile.
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(kAppleLanguages);
        defaults->synchronize();
        return LanguageType::followSystem;
    }
    for (std::uint8_t raw = 1; raw <= kLastRawValue; ++raw) {
        auto type = static_cast<LanguageType>(raw);
        if (code(type) == *first) return type;
    }
    return LanguageType::followSystem;
}

std::string ZrLanguage::code(LanguageType type) { return zr::languageCode(type); }

std::string ZrLanguage::title(LanguageType type) {
    if (type == LanguageType::followSystem) return zr::languageModuleText("Follow System");
    return zr::languageEndonym(type);
}

void ZrLanguage::setLanguage(const ZrLanguageModel& model, LanguageType current, Completion completion) {
    if (model.languageType() == current) return;
    storeChoice(model.languageType(), model.code());
    showRestartAlert(std::move(completion));
}

void ZrLanguage::setLanguageType(LanguageType type, bool showRestartAlert, Completion completion) {
    storeChoice(type, code(type));
    if (showRestartAlert) ZrLanguage::showRestartAlert(std::move(completion));
}
