#pragma once
// One item that a client names for deletion, held through a descriptor of
// the folder that holds it. Every later step (existence, the permission
// test, removal, the flag and permission preparation) works relative to
// that descriptor and never follows a symbolic link inside the item's tree,
// so a link swapped in mid-operation cannot redirect a root deletion.
//
// Not shared between threads; each request opens its own.

#include <string>
#include <sys/stat.h>

#include "Foundation/FileStat.h"
#include "Foundation/NSError.h"

class DeletionTarget {
public:
    // Opens the folder part of `path` (links on the way are followed, as any
    // lookup does, unless `followLinks` is false: then a link anywhere on
    // the way fails the open with ELOOP) and keeps the last component.
    // Returns 0 or the errno value: ENOENT/ENOTDIR when the folder is not
    // there, EINVAL for the root, a path ending in "." or "..", or one
    // holding a NUL character.
    int open(const std::string& path, bool followLinks = true);

    const std::string& path() const { return path_; }
    int folder() const { return folder_.get(); }
    const std::string& name() const { return name_; }

    // Something exists at the path; a final symbolic link is followed, so a
    // dangling link does not exist.
    bool exists() const;
    // The item itself (a link, not its target); 0 or errno.
    int inspect(struct stat& out) const;
    // Removes the item: a folder with everything in it, a link itself.
    // Null on success, else the file error of the entry that failed.
    NSErrorPtr remove() const;
    // Clears the immutable and append-only attributes and sets permissions
    // 0700 (folders) or 0600 (everything else but links) on the item and
    // everything below it, deepest paths first. Failures are logged; links
    // have no permissions and are left alone.
    void prepareForDeletion() const;

private:
    std::string path_;
    UniqueFd folder_;
    std::string name_;
};
