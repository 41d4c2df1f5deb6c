/*
 * Reads a job file by folder or by path and makes the private copy. Both readers end in the same
 * bounded read; the path form first opens the parent folder with links refused. A copy object is
 * written at most once, and its destructor undoes as much as the write had recorded in the
 * members.
 */
#include "helper/JobFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Foundation/NSPathUtilities.h"
#include "helper/AgentPaths.h"

int readJobFileAt(int folder, const std::string& name, BoundedFile& out) {
    return readBoundedRegularFileAt(folder, name, kJobFileLimit, std::nullopt, out);
}

int readJobFile(const std::string& path, BoundedFile& out) {
    ParentAndName parent;
    if (int e = openParent(path, parent, false)) return e;
    return readJobFileAt(parent.folder.get(), parent.name, out);
}

JobFileCopy::~JobFileCopy() {
    // The file goes first, because AT_REMOVEDIR takes away only an empty folder.
    if (!name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
    // Only the folder made here: another one under its name stays.
    struct stat held {}, named {};
    if (folder_ && ::fstat(folder_.get(), &held) == 0 &&
        ::fstatat(place_.folder.get(), place_.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlinkat(place_.folder.get(), place_.name.c_str(), AT_REMOVEDIR);
}

bool JobFileCopy::write(const std::string& name, const std::string& bytes) {
    if (folder_) return false;
    std::string folder = NSTemporaryDirectory() + agent::kLabel + ".XXXXXX";
    // mkdtemp fills in the six X's in place, so from here `folder` holds the real path.
    if (!::mkdtemp(folder.data())) return false;
    if (openParent(folder, place_) != 0) {
        ::rmdir(folder.c_str());
        return false;
    }
    folder_ = UniqueFd(::openat(place_.folder.get(), place_.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Only the folder just made: root's own, closed to everyone else.
    struct stat info {};
    if (!folder_ || ::fstat(folder_.get(), &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
        folder_ = UniqueFd();
        return false;
    }
    UniqueFd file(::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return false;
    // Recorded before the first byte is written, so that the destructor also unlinks a copy cut
    // short by a failed write; path_ then stays empty.
    name_ = name;
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    path_ = folder + "/" + name;
    return true;
}
