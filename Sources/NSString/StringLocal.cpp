/*
 * Looks a key up in the main bundle's strings and returns the key itself when there is no bundle.
 */
#include "NSString/StringLocal.h"

#include "Foundation/NSBundle.h"

namespace zr {

std::string local(std::string_view key) {
    std::string text(key);
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return text;
    return bundle->localizedStringForKey(text, "", "");
}

std::string local(std::string_view key, std::string_view) { return local(key); }

}  // namespace zr
