#pragma once
// The helper as a process started either way: by its socket unit, or by
// hand where no service manager runs. Started by hand it inherits whatever
// the starting shell had open, and it records its process id, so that the
// package's scripts, the install script and launchctl can stop it.

#include <string>

namespace agent {

// Closes every descriptor above the standard three, except the listening
// sockets that socket activation passed to this very process.
void closeInheritedDescriptors();

// Whether the service manager started this process through its socket. To
// be asked before the listener takes the socket (which clears the
// activation's variables).
bool startedBySocketActivation();

// The helper's process-id file, "/run/com.Quarnix.Velmora.Agent.pid" under
// the platform root.
std::string processIDFilePath();
// Writes it and has SIGTERM, SIGINT and SIGHUP end the process cleanly
// (the file removed while it still names this process). False, with the
// reason on standard error, when the file cannot be written.
bool recordProcessID();
// Removes the file when it names this process; for a clean exit.
void removeProcessIDFileOnExit();

}  // namespace agent
