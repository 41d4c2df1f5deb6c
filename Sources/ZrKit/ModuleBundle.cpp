/*
 * Looks up a module's resource bundle and aborts with a message on stderr when there is none, so
 * callers never receive null.
 */
#include "ZrKit/ModuleBundle.h"

#include <cstdio>
#include <cstdlib>

#include "Foundation/NSBundle.h"

namespace zr {

std::shared_ptr<NSBundle> requireModuleBundle(const std::string& module) {
    auto found = NSBundle::moduleBundle(module);
    if (!found) {
        std::fprintf(stderr, "Fatal error: unable to find bundle named ZrCategory-MacOS_%s\n", module.c_str());
        std::abort();
    }
    return found;
}

}  // namespace zr
