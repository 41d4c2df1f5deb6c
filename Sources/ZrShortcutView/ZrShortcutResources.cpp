/*
 * Looks up texts and images in the module's bundle, which is found on first use and then kept for
 * the process.
 */
#include "ZrShortcutView/ZrShortcutResources.h"

#include "AppKit/NSImage.h"
#include "Foundation/NSBundle.h"
#include "ZrKit/ModuleBundle.h"

namespace zr {
namespace {

const std::shared_ptr<NSBundle>& bundle() {
    static const std::shared_ptr<NSBundle> found = requireModuleBundle("ZrShortcutView");
    return found;
}

}  // namespace

std::string shortcutLocalized(const std::string& key) { return bundle()->localizedStringForKey(key, key, ""); }

std::shared_ptr<NSImage> shortcutImage(const std::string& fileName) {
    std::shared_ptr<NSImage> image;
    if (auto path = bundle()->pathForResource(fileName, "")) image = NSImage::initWithContentsOfFile(*path);
    // Callers pass the result straight to buttons, so they get an empty image rather than null.
    return image ? image : NSImage::initWithSize({0, 0});
}

}  // namespace zr
