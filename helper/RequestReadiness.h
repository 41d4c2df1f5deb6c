#pragma once
// Why the helper cannot take the main application's notification requests,
// said once on its standard error (whatever the log setting) and in its
// log: no system bus to receive them on, or nobody at the console to serve
// them for. Without a bus the helper keeps looking, with a growing pause on
// the main queue, and takes requests from a bus that starts later.

#include <sys/types.h>

#include <optional>

namespace agent {

// Checks for the system bus now and, while there is none, again later.
// Called once, on the main thread, after the request observers are in place.
void watchRequestBus();

// Says that requests are dropped for want of a console user, once until a
// console user has been seen again; says nothing while there is one.
void noteConsoleUser(std::optional<uid_t> consoleUser);

}  // namespace agent
