#pragma once
// What the file system knows of one item, from statx, and the small
// descriptor helpers the file operations share (private to the Foundation
// stand-in).

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <time.h>

#include "Foundation/NSDate.h"

struct FileStat {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::uint64_t size = 0;
    std::uint64_t blocks = 0;  // 512-byte units
    std::uint64_t linkCount = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t specialDevice = 0;
    NSDate accessDate, modificationDate, changeDate;
    timespec accessTime{}, modificationTime{};  // exact, for copying times
    std::optional<NSDate> creationDate;  // where the file system records it

    bool isDirectory() const;
    bool isRegular() const;
    bool isSymbolicLink() const;
};

// statx of `name` relative to the folder descriptor `dirfd` (AT_FDCWD for a
// plain path); a final link is followed only when asked. Returns 0 or errno
// (EINVAL for a name holding a NUL character).
int fileStatAt(int dirfd, const std::string& name, bool followLinks, FileStat& out);

// An owned file descriptor, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The folder that holds the last component of `path`, opened, and that
// component's name. Links on the way are followed, as any path lookup does,
// unless `followLinks` is false: then any link on the way fails the open
// with ELOOP, so that nothing another user may swap decides where it leads.
// Trailing separators are ignored. Fails with EINVAL for the root, "." and
// "..", which name no entry that could be removed or replaced, and for a
// path holding a NUL character.
struct ParentAndName {
    UniqueFd folder;
    std::string name;
};
int openParent(const std::string& path, ParentAndName& out, bool followLinks = true);

// The process's current folder, or "" when it cannot be named.
std::string currentFolderPath();
