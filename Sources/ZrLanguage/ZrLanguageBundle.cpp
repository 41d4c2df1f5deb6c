#include "ZrLanguage/ZrLanguageBundle.h"

#include <cstdio>
#include <cstdlib>

#include "Foundation/NSBundle.h"

namespace zr {

const std::shared_ptr<NSBundle>& languageModuleBundle() {
    static const std::shared_ptr<NSBundle> bundle = [] {
        auto found = NSBundle::moduleBundle("ZrLanguage");
        if (!found) {
            std::fputs("Fatal error: unable to find bundle named ZrCategory-MacOS_ZrLanguage\n", stderr);
            std::abort();
        }
        return found;
    }();
    return bundle;
}

std::string languageModuleText(const std::string& key) {
    return languageModuleBundle()->localizedStringForKey(key, "", "");
}

}  // namespace zr
