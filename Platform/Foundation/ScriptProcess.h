#pragma once
// One bounded run of a child process, for the script classes
// (NSUserScriptTask.h) and for short tool commands run on a thread that must
// not hang: the child leads a process group of its own, its output and error
// streams are read while it runs, up to a cap, and the run ends when the
// child has exited, when its output outgrows the cap, or when the time limit
// has passed, whichever comes first. Whatever is left of the child's group
// then is killed, so that nothing the run started outlives it (a helper that
// left the group on purpose, through setsid or setpgid, is not followed).
// The limit covers the whole run: a child that closes its streams and keeps
// running is killed when it is reached, and one that exits while something
// it started still holds its streams ends the run at once.
//
// The call blocks the calling thread for at most the time limit (plus the
// moment a killed group takes to go); the limit runs on the real clock
// whatever clock the program keeps.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSTask;

struct ScriptProcessResult {
    bool started = false;
    std::string launchError;  // why it did not start
    int status = -1;          // exit status (or signal number)
    bool exited = false;      // ended by exit rather than by a signal
    bool timedOut = false;
    bool outputTooLarge = false;
    std::string output, errorOutput;
};

struct ScriptProcessLimits {
    double seconds = 30;
    std::size_t outputBytes = 1024 * 1024;  // each stream
};

// Runs a script program: started directly (no shell) with `arguments`, a
// small fixed environment, no input and no other descriptors.
ScriptProcessResult RunScriptProcess(const std::string& path, const std::vector<std::string>& arguments,
                                     const ScriptProcessLimits& limits = {});

// Runs `task` (not launched yet; what to run, its arguments and environment
// are set) as above. Its output and error streams become pipes read here,
// its input is the null device unless one was set, and its termination
// handler is the run's own.
ScriptProcessResult RunBoundedProcess(const std::shared_ptr<NSTask>& task, const ScriptProcessLimits& limits);
