#pragma once
// Removing and copying whole trees through folder descriptors, never
// following a symbolic link inside the tree (private to the Foundation
// stand-in). Entries are named by a folder descriptor and a name; the paths
// passed along only name the entries in error reports.

#include <string>

struct TreeFailure {
    int error = 0;
    std::string path;      // the entry that failed
    bool atSource = false;  // copying: reading the source failed
};

// Removes the entry, a folder with everything in it (deepest first), a link
// itself. Stops at the first failure.
TreeFailure removeEntryAt(int folder, const std::string& name, const std::string& path);

// Copies the entry to `destinationName` in `destinationFolder`, which must
// not exist yet: folders recursively, regular files with their bytes, links
// as links, named pipes and device nodes as such; permissions and times are
// kept (and the owner where the process may set it). `created` tells whether
// the top destination entry was made, so that a failed copy can be undone.
TreeFailure copyEntryAt(int sourceFolder, const std::string& sourceName, const std::string& sourcePath,
                        int destinationFolder, const std::string& destinationName, const std::string& destinationPath,
                        bool& created);
