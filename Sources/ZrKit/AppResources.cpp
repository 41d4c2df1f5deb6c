/*
 * Looks up a main bundle resource by name and passes on the answer.
 */
#include "Foundation/NSBundle.h"
#include "ZrKit/AppInfo.h"

std::optional<std::string> BundlePath(const std::string& name) {
    return NSBundle::mainBundle()->pathForResource(name, "");
}
