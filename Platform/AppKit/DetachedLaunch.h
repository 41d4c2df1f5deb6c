#pragma once
// Starting programs the way a desktop starts applications: no shell, a
// session of its own, standard streams on /dev/null, no other descriptors,
// default signal handling, and never a child of the launching process (so it
// is neither waited for nor left as a zombie).

#include <string>
#include <sys/types.h>
#include <vector>

struct DetachedLaunchResult {
    pid_t pid = -1;  // the program's process id on success
    int error = 0;   // errno of the failure (ENOENT: program not found)
};

// `arguments[0]` is the program: a path, or a name looked up in $PATH. The
// program gets this process's environment with `environment` ("NAME=value"
// entries) set over it.
DetachedLaunchResult LaunchDetached(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment = {});
