#pragma once
// The process's working folder as an absolute path.

#include <string>

// Empty when the system cannot give it (the folder was removed).
std::string CurrentWorkingFolder();
