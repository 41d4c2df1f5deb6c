/*
 * Serves the permission module's texts and images from one bundle, looked up on first use. Texts
 * with an argument pass through formatWithText, which knows just the placeholders it needs, so a
 * stray percent sign in a translation does no harm.
 */
#include "ZrPermissionManager/PermissionResources.h"

#include "AppKit/NSImage.h"
#include "Foundation/NSBundle.h"
#include "ZrKit/ModuleBundle.h"

namespace zr::permission {

namespace {

const std::shared_ptr<NSBundle>& bundle() {
    static const std::shared_ptr<NSBundle> found = zr::requireModuleBundle("ZrPermissionManager");
    return found;
}

}  // namespace

std::string text(const std::string& key) { return bundle()->localizedStringForKey(key, "", ""); }

std::string text(const std::string& key, const std::string& argument) { return formatWithText(text(key), argument); }

std::shared_ptr<NSImage> image(const std::string& fileName) {
    if (auto path = bundle()->pathForResource(fileName, ""))
        if (auto loaded = NSImage::initWithContentsOfFile(*path)) return loaded;
    // Callers can use the result without a null check.
    return NSImage::initWithSize(CGSizeZero);
}

// With the argument "Demo", "%1$@ at 50%% %@" gives "Demo at 50% ": the second placeholder leaves
// nothing.
std::string formatWithText(const std::string& format, const std::string& argument) {
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::string_view rest(format.data() + i + 1, format.size() - i - 1);
        if (rest.starts_with("%")) {
            out += '%';
            i += 1;
        } else if (rest.starts_with("@") || rest.starts_with("1$@")) {
            // One argument: a second placeholder has nothing to show.
            if (!used) out += argument;
            used = true;
            // The loop's own step passes the percent sign; this skips the rest, 1 character for
            // "@" or 3 for "1$@".
            i += rest.starts_with("@") ? 1 : 3;
        } else {
            // Any other percent sign, also one at the very end, stays as it is.
            out += '%';
        }
    }
    return out;
}

}  // namespace zr::permission
