#pragma once
// The user's trash as the freedesktop trash layout has it:
// $XDG_DATA_HOME/Trash/files holds the items, Trash/info/<name>.trashinfo
// where each came from and when it was trashed.

#include <string>

namespace Trash {

struct Outcome {
    // Where the item now is; empty on failure.
    std::string trashedPath;
    // errno of the failure, 0 on success.
    int error = 0;
};

// The trash folder of the calling user.
std::string folder();

// Moves the item at the absolute `path` (a file, a folder with its contents
// or a symbolic link itself) into the trash under a name that is free in it
// ("name", "name.2.ext", "name.3.ext", ...): renamed on the same device,
// copied and then removed across devices. The trash and its parents cannot
// be trashed.
Outcome moveToTrash(const std::string& path);

// A path as the .trashinfo "Path=" key stores it: percent-encoded, "/" kept.
std::string encodePath(const std::string& path);
// The "DeletionDate=" text for a time (seconds since 1970) in local time.
std::string deletionDate(double secondsSince1970);

}  // namespace Trash
