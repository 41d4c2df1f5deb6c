#pragma once
// The machine's processes as /proc shows them, for the workspace's list of
// running applications: which executable each runs and which application
// bundle that executable belongs to.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ProcessTable {

struct Entry {
    pid_t pid = 0;
    // /proc/<pid>/exe; " (deleted)" removed when the file was replaced.
    std::string executablePath;
    // Clock ticks after boot at which the process started (field 22 of
    // /proc/<pid>/stat): with the pid it names one process for good.
    unsigned long long startTime = 0;
};

// Every process whose executable this user may see.
std::vector<Entry> list();
// One process, when it exists and can be seen.
std::optional<Entry> entry(pid_t pid);
// The start time of a process; none when it is gone.
std::optional<unsigned long long> startTime(pid_t pid);
// True when the process is gone or a zombie.
bool hasEnded(pid_t pid, unsigned long long startTime);
// The bundle folder that holds `executable` as <X>.app/Contents/MacOS/<name>.
std::optional<std::string> bundleOfExecutable(const std::string& executable);
// Sends `signal` to the process only when it is still the one that started at
// `startTime` (through a pidfd, so that a reused pid is never hit).
bool sendSignal(pid_t pid, unsigned long long startTime, int signal);

}  // namespace ProcessTable
