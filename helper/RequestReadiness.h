#pragma once
// Why the helper cannot take the main application's notification requests,
// said once on its standard error (whatever the log setting) and in its
// log: no system bus to receive them on, or nobody at the console to serve
// them for. Without a bus the helper keeps looking, with a growing pause on
// the main queue, and takes requests from a bus that starts later.

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace agent {

// Checks for the system bus now and, while there is none, again later.
// Called once, on the main thread, after the request observers are in place.
void watchRequestBus();

// Says that requests are dropped for want of a console user, once until a
// console user has been seen again; says nothing while there is one.
void noteConsoleUser(std::optional<uid_t> consoleUser);

// Says that the requests of `sender` (none: a sender the bus could not
// name) are refused because it is neither the console user nor root: once
// per sender for the life of the process, for at most kNamedRefusedSenders
// of them, then once that further senders go unnamed. Says nothing without
// a console user, which noteConsoleUser explains.
inline constexpr std::size_t kNamedRefusedSenders = 64;
void noteRefusedSender(std::optional<uid_t> sender, std::optional<uid_t> consoleUser);

}  // namespace agent
