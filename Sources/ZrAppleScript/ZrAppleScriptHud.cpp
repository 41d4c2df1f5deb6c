/*
 * Shows a script's outcome as a one-second heads-up message, looking its text up by key in the
 * module's own bundle.
 */
#include "AppKit/NSApplication.h"
#include "Foundation/NSBundle.h"
#include "ZrAppleScript/ZrAppleScript.h"
#include "ZrHud/ZrHud.h"
#include "ZrKit/ModuleBundle.h"

namespace zr::detail {

// The bundle is looked up on the first call and kept for later ones.
void showScriptHud(bool success, const std::string& key) {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrAppleScript");
    const std::string text = bundle->localizedStringForKey(key, "", "");
    auto window = NSApp()->keyWindow();
    if (success)
        ZrHud::showSuccess(text, window, 1.0);
    else
        ZrHud::showError(text, window, 1.0);
}

}  // namespace zr::detail
