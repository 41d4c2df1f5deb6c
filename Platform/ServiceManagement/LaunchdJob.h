#pragma once
// The part of a launchd job description that the platform runs as systemd
// units: its label, the Mach services it offers, the program and its
// arguments, and whether it starts at load.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Any.h"

struct LaunchdJob {
    std::string label;
    // Names whose entry under MachServices is true or a dictionary of
    // options; an entry of false offers nothing. In name order.
    std::vector<std::string> machServices;
    // The file executed: Program, else the first of ProgramArguments.
    std::string program;
    // The argument vector, its first element included: ProgramArguments, or
    // just Program when that is absent.
    std::vector<std::string> arguments;
    bool runAtLoad = false;

    // None, with the reason in `error`, when the label is missing or any of
    // the keys has the wrong kind of value, or there is no program.
    static std::optional<LaunchdJob> fromPropertyList(const Any& plist, std::string* error = nullptr);
    // The same for a property-list file (any of the platform's forms); only
    // a regular file named by the path itself (not through a final link) of
    // at most kFileLimit bytes is read, and nothing it names is waited on.
    static std::optional<LaunchdJob> fromFile(const std::string& path, std::string* error = nullptr);

    // A job's property list is a few kilobytes at most, even with a long
    // environment or argument list; a megabyte leaves it ample room, while
    // whoever names a file cannot make the reader hold more than that.
    static constexpr std::size_t kFileLimit = 1 << 20;
};
