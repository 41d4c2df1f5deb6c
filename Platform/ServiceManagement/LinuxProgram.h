#pragma once
// Running one of the machine's own programs (systemctl, nmcli, ...) by name,
// found on PATH, and waiting for it: the way the tool stand-ins hand their
// work to the Linux facility behind them.

#include <string>
#include <vector>

struct LinuxProgramResult {
    // The exit status; -1 when the program could not be started (the reason
    // goes to standard error), 128 plus the signal's number when a signal
    // ended it.
    int status = -1;
    std::string output;  // standard output, when captured
};

// `arguments[0]` names the program. Standard error (and standard output
// unless `captureOutput`) is this process's own.
LinuxProgramResult RunLinuxProgram(const std::vector<std::string>& arguments, bool captureOutput = false);
