#pragma once
// Where the socket of a Mach service name lives: the XPC listener binds it,
// clients connect to it, and the generated socket units name it.

#include <string>

// Privileged (system-domain) services live under the platform root at
// "/run/velmora/xpc/<name>.sock"; per-user services in the user's runtime
// folder ($XDG_RUNTIME_DIR, else "/run/user/<uid>") at "velmora/xpc/<name>.sock".
// A name that is empty, has a "/" or starts with "." has no socket: "" is returned.
std::string machServiceSocketPath(const std::string& name, bool privileged);
