#pragma once
// Where the process runs: its working folder and its executable, as
// absolute paths.

#include <string>

// Empty when the system cannot give it (the folder was removed).
std::string CurrentWorkingFolder();

// The running executable's path (/proc/self/exe); empty when the system
// cannot give it.
std::string RunningExecutablePath();
