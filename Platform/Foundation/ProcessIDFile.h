#pragma once
// The process-id file of a daemon that was started by hand rather than by a
// service manager: where the tools that stop the daemon find it. Written so
// that nobody can plant or redirect it, and read by a stop that signals only
// a process that still runs the daemon's program, so a stale file never ends
// another process that happens to have the id now.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

// The file of the job labelled `label`: "/run/<label>.pid" under the
// platform root.
std::string jobProcessIDFilePath(const std::string& label);

// Records this process's id in `path`: a new file (mode 0644, owned by root
// when run as root) renamed over the old one, so readers never see half a
// file and a link at the path is replaced, never written through. False,
// with the reason, when it cannot.
bool writeProcessIDFile(const std::string& path, std::string* error = nullptr);
// Removes `path` when it still names this process. The form taking a C
// string is safe in a signal handler: it allocates nothing and makes only
// calls that are safe there.
void removeProcessIDFile(const std::string& path);
void removeProcessIDFile(const char* path);

// The id that `path` records, when it holds one; the form taking a C string
// is safe in a signal handler.
std::optional<pid_t> readProcessIDFile(const std::string& path);
std::optional<pid_t> readProcessIDFile(const char* path);

enum class ProcessStop { notRunning, stopped, failed, unknown };
// Ends the process that `path` names when it runs `program` (also when that
// file has since been deleted or replaced): SIGTERM, then SIGKILL when it
// has not ended within `grace`; waits for it to end. notRunning when the
// file names no process running `program`; failed when it outlived SIGKILL
// or could not be signalled; unknown, signalling nothing, when the process
// lives but what it runs cannot be read (no /proc).
ProcessStop stopProcessOfIDFile(const std::string& path, const std::string& program,
                                std::chrono::milliseconds grace = std::chrono::seconds(10));
