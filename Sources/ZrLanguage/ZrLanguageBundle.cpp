/*
 * Finds the language module's bundle once, holds it in a function-local static, and answers the
 * module's text lookups from it.
 */
#include "ZrLanguage/ZrLanguageBundle.h"

#include "Foundation/NSBundle.h"
#include "ZrKit/ModuleBundle.h"

namespace zr {

const std::shared_ptr<NSBundle>& languageModuleBundle() {
    static const std::shared_ptr<NSBundle> bundle = requireModuleBundle("ZrLanguage");
    return bundle;
}

std::string languageModuleText(const std::string& key) {
    return languageModuleBundle()->localizedStringForKey(key, "", "");
}

}  // namespace zr
