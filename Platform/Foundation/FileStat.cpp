/*
 * Wraps statx and the opening of folders for code that works through descriptors. fileStatAt fills
 * a FileStat, and openParent splits a path into an open folder and an entry name, which can then
 * be handed to fileStatAt or other *at calls. Failures come back as errno values, with 0 for
 * success. UniqueFd owns a descriptor, so early returns do not leak it.
 */
#include "Foundation/FileStat.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/SystemString.h"

namespace {

// A double holds present-day times only to about a quarter of a microsecond, which is why FileStat
// also keeps exact timespec values.
NSDate dateOf(const struct statx_timestamp& stamp) {
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(stamp.tv_sec) +
                                                 static_cast<double>(stamp.tv_nsec) / 1e9);
}

}  // namespace

bool FileStat::isDirectory() const { return S_ISDIR(mode); }
bool FileStat::isRegular() const { return S_ISREG(mode); }
bool FileStat::isSymbolicLink() const { return S_ISLNK(mode); }

int fileStatAt(int dirfd, const std::string& name, bool followLinks, FileStat& out) {
    const char* cName = systemString(name);
    if (!cName) return EINVAL;
    struct statx info {};
    int flags = AT_STATX_SYNC_AS_STAT | (followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
    // With an empty name statx describes `dirfd` itself, so an already open item can be examined
    // without its path.
    if (name.empty()) flags |= AT_EMPTY_PATH;
    if (::statx(dirfd, cName, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return errno;
    out.mode = info.stx_mode;
    out.uid = info.stx_uid;
    out.gid = info.stx_gid;
    out.size = info.stx_size;
    out.blocks = info.stx_blocks;
    out.linkCount = info.stx_nlink;
    out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.inode = info.stx_ino;
    out.specialDevice = makedev(info.stx_rdev_major, info.stx_rdev_minor);
    out.accessDate = dateOf(info.stx_atime);
    out.modificationDate = dateOf(info.stx_mtime);
    out.changeDate = dateOf(info.stx_ctime);
    out.accessTime = {static_cast<time_t>(info.stx_atime.tv_sec), static_cast<long>(info.stx_atime.tv_nsec)};
    out.modificationTime = {static_cast<time_t>(info.stx_mtime.tv_sec), static_cast<long>(info.stx_mtime.tv_nsec)};
    out.creationDate.reset();
    // The mask tells whether the file system supplied a birth time. The reset before it keeps a
    // reused `out` from holding the date of an earlier item.
    if (info.stx_mask & STATX_BTIME) out.creationDate = dateOf(info.stx_btime);
    return 0;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed before the new one is taken. Without the self check, an
        // object assigned to itself would close its own descriptor.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int openParent(const std::string& path, ParentAndName& out, bool followLinks) {
    if (path.empty()) return ENOENT;
    if (!systemString(path)) return EINVAL;
    // "/a/b//" is trimmed to "/a/b" and gives folder "/a" and name "b"; a bare "b" gives folder
    // ".", and "/b" gives "/". The loop stops at one character so that "/" survives and is refused
    // below.
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    std::string trimmed = path.substr(0, end);
    auto slash = trimmed.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
    std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "/" || name == "." || name == "..") return EINVAL;
    // A path descriptor: the *at calls need no read permission on the folder.
    int fd = -1;
    if (followLinks) {
        fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        // This refuses a link in any component of the folder path, whereas O_NOFOLLOW would look
        // only at the last one.
        how.resolve = RESOLVE_NO_SYMLINKS;
        fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how));
    }
    if (fd < 0) return errno;
    out.folder = UniqueFd(fd);
    out.name = std::move(name);
    return 0;
}

std::string currentFolderPath() {
    std::string buffer(4096, '\0');
    while (!::getcwd(buffer.data(), buffer.size())) {
        // Only ERANGE, a buffer too small, is worth another try. The size doubles from 4096 bytes,
        // and the last attempt is made with 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}
