#pragma once
// One run of a script program for the script classes (NSUserScriptTask.h):
// started directly (no shell) with at most one argument, a small fixed
// environment and no other descriptors, its output and error streams read
// concurrently up to a cap, and killed when it outlives its time limit. The
// call blocks; run it off the main thread.

#include <optional>
#include <string>
#include <vector>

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
    std::size_t outputBytes = 1024 * 1024;
};

ScriptProcessResult RunScriptProcess(const std::string& path, const std::vector<std::string>& arguments,
                                     const ScriptProcessLimits& limits = {});
