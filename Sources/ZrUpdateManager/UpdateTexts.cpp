/*
 * Looks up each text in a module bundle that the first call loads and later calls share.
 */
#include "ZrUpdateManager/UpdateTexts.h"

#include "Foundation/NSBundle.h"
#include "ZrKit/ModuleBundle.h"

namespace zr::update {

std::string text(const std::string& key) {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrUpdateManager");
    return bundle->localizedStringForKey(key, "", "");
}

}  // namespace zr::update
