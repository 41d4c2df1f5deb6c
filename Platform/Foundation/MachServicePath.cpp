/*
 * Builds a service's socket path from its name and refuses names that would not be a plain,
 * visible entry of the folder.
 */
#include "Foundation/MachServicePath.h"

#include <unistd.h>

#include <cstdlib>

#include "Foundation/PlatformSettings.h"

namespace {

bool usableName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
}

std::string userRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls back to the folder named by the user's id.
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return "/run/user/" + std::to_string(getuid());
}

}  // namespace

std::string machServiceSocketPath(const std::string& name, bool privileged) {
    if (!usableName(name)) return {};
    if (privileged) return PlatformPath("/run/velmora/xpc/" + name + ".sock");
    return userRuntimeFolder() + "/velmora/xpc/" + name + ".sock";
}
