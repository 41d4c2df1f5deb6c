/*
 * Removes and copies trees by recursion, one open folder descriptor per level. Both walks look at
 * an entry without following links, list a folder completely before touching its children, and
 * stop at the first error, leaving what was done so far in place. The error travels up unchanged
 * in a TreeFailure with the path of the entry that caused it. New files and folders start out
 * private to their owner and get the source's owner, permissions and times only once their
 * contents are there.
 */
#include "Foundation/FileTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Foundation/FileStat.h"

namespace {

// The names in an open folder (without "." and ".."), read before any is
// changed, so that removing or adding entries cannot disturb the listing.
// `fd` itself stays open and unmoved.
int listNames(int fd, std::vector<std::string>& names) {
    // Opening "." anew gives a separate read position and a descriptor that closedir may close. A
    // dup would share its position with `fd`.
    int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return errno;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        int e = errno;
        ::close(listing);
        return e;
    }
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call because the work in the loop may change it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
        errno = 0;
    }
    int e = errno;
    ::closedir(dir);
    return e;
}

TreeFailure failure(int error, const std::string& path, bool atSource = false) { return {error, path, atSource}; }

// Returns 0 or errno. The kernel copies up to 1 MiB per call while it can; if it refuses this pair
// of files, plain reads and writes take over. With null offsets copy_file_range moves both
// descriptors' own positions, so the switch continues where the last call stopped.
int copyBytes(int in, int out) {
    bool useRange = true;
    for (;;) {
        ssize_t count = 0;
        if (useRange) {
            count = ::copy_file_range(in, nullptr, out, nullptr, 1 << 20, 0);
            if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                              errno == EPERM)) {
                useRange = false;
                continue;
            }
        } else {
            char buffer[1 << 16];
            count = ::read(in, buffer, sizeof buffer);
            if (count > 0) {
                ssize_t written = 0;
                // write may take fewer bytes than offered: if 40000 of 65536 go out, the next
                // round sends the remaining 25536 from offset 40000.
                while (written < count) {
                    ssize_t n = ::write(out, buffer + written, static_cast<std::size_t>(count - written));
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        return errno;
                    }
                    written += n;
                }
            }
        }
        if (count == 0) return 0;
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
    }
}

// Owner first (a change of owner clears the set-id bits), then permissions;
// set-id bits are kept only when the copy has the source's owner and group.
void copyOwnerAndMode(int fd, const FileStat& source) {
    // Only root may give a file to another user, so other processes leave the new item under their
    // own account.
    if (::geteuid() == 0) (void)::fchown(fd, source.uid, source.gid);
    struct stat now {};
    mode_t mode = source.mode & 07777;
    if (::fstat(fd, &now) == 0) {
        // A 04755 program copied by another user becomes 0755; with the bit kept, it would run
        // with the rights of whoever made the copy.
        if (now.st_uid != source.uid) mode &= ~S_ISUID;
        if (now.st_gid != source.gid) mode &= ~S_ISGID;
    }
    (void)::fchmod(fd, mode);
}

void copyTimes(int fd, const FileStat& source) {
    timespec times[2] = {source.accessTime, source.modificationTime};
    (void)::futimens(fd, times);
}

}  // namespace

TreeFailure removeEntryAt(int folder, const std::string& name, const std::string& path) {
    FileStat info;
    if (int e = fileStatAt(folder, name, false, info)) return failure(e, path);
    if (!info.isDirectory()) {
        if (::unlinkat(folder, name.c_str(), 0) == 0) return {};
        // Replaced by a folder since the look: remove it as one.
        int e = errno;
        // Linux answers EISDIR when unlink meets a folder, other systems EPERM. `e` is saved first
        // because the second look can overwrite errno, and the caller should get the first error.
        if ((e != EISDIR && e != EPERM) || fileStatAt(folder, name, false, info) != 0 || !info.isDirectory())
            return failure(e, path);
    }
    // O_NOFOLLOW makes this fail if the entry has meanwhile become a link, so the walk cannot
    // leave the tree.
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        // An unreadable folder can still go when it is empty.
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) return {};
        return failure(e, path);
    }
    UniqueFd owned(fd);
    std::vector<std::string> names;
    if (int e = listNames(fd, names)) return failure(e, path);
    for (const auto& child : names) {
        // Children are removed through `fd`, so renaming a folder higher up does not redirect the
        // removal. The longer path is used only for reports.
        TreeFailure result = removeEntryAt(fd, child, path + "/" + child);
        if (result.error) return result;
    }
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return failure(errno, path);
    return {};
}

TreeFailure copyEntryAt(int sourceFolder, const std::string& sourceName, const std::string& sourcePath,
                        int destinationFolder, const std::string& destinationName, const std::string& destinationPath,
                        bool& created) {
    created = false;
    FileStat info;
    if (int e = fileStatAt(sourceFolder, sourceName, false, info)) return failure(e, sourcePath, true);
    const mode_t type = info.mode & S_IFMT;

    if (type == S_IFDIR) {
        UniqueFd source(::openat(sourceFolder, sourceName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) return failure(errno, sourcePath, true);
        std::vector<std::string> names;
        // The source is listed before the destination is made, so an unreadable folder fails with
        // nothing created. A copy placed directly inside its own source is not among these names
        // either.
        if (int e = listNames(source.get(), names)) return failure(e, sourcePath, true);
        // Mode 0700 keeps others out while the copy is under way and lets the owner add entries
        // even when the source folder is read-only.
        if (::mkdirat(destinationFolder, destinationName.c_str(), 0700) != 0) return failure(errno, destinationPath);
        created = true;
        UniqueFd destination(
            ::openat(destinationFolder, destinationName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!destination) return failure(errno, destinationPath);
        for (const auto& child : names) {
            // Needed for the call but not passed on: `created` speaks of the top entry, and
            // undoing that removes the children too.
            bool childCreated = false;
            TreeFailure result = copyEntryAt(source.get(), child, sourcePath + "/" + child, destination.get(), child,
                                             destinationPath + "/" + child, childCreated);
            if (result.error) return result;
        }
        // This must follow the children: adding entries would change the folder's modification
        // time again, and a mode such as 0555 would keep an ordinary user from adding them.
        copyOwnerAndMode(destination.get(), info);
        copyTimes(destination.get(), info);
        return {};
    }

    if (type == S_IFREG) {
        UniqueFd source(::openat(sourceFolder, sourceName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!source) return failure(errno, sourcePath, true);
        // O_EXCL fails with EEXIST if the name is taken, even by a link, so an existing file is
        // never overwritten. Mode 0600 holds until the contents are complete.
        UniqueFd destination(::openat(destinationFolder, destinationName.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!destination) return failure(errno, destinationPath);
        created = true;
        if (int e = copyBytes(source.get(), destination.get())) return failure(e, destinationPath);
        copyOwnerAndMode(destination.get(), info);
        copyTimes(destination.get(), info);
        return {};
    }

    if (type == S_IFLNK) {
        // readlinkat cuts a long target without an error, so only a length below the buffer size
        // proves it complete. A 10-byte target gets 11 bytes and passes at once. Some file
        // systems, such as /proc, report size 0 for links; those start with 256 bytes, and the
        // buffer doubles as needed.
        std::string target(info.size > 0 ? info.size + 1 : 256, '\0');
        ssize_t length;
        for (;;) {
            length = ::readlinkat(sourceFolder, sourceName.c_str(), target.data(), target.size());
            if (length < 0) return failure(errno, sourcePath, true);
            if (static_cast<std::size_t>(length) < target.size()) break;
            target.resize(target.size() * 2);
        }
        target.resize(static_cast<std::size_t>(length));
        if (::symlinkat(target.c_str(), destinationFolder, destinationName.c_str()) != 0)
            return failure(errno, destinationPath);
        created = true;
        // Owner and times are set on the link itself, not on its target. Its permissions are not
        // copied, as Linux does not use them.
        if (::geteuid() == 0)
            (void)::fchownat(destinationFolder, destinationName.c_str(), info.uid, info.gid, AT_SYMLINK_NOFOLLOW);
        timespec times[2] = {info.accessTime, info.modificationTime};
        (void)::utimensat(destinationFolder, destinationName.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return {};
    }

    if (type == S_IFIFO || type == S_IFCHR || type == S_IFBLK) {
        // Making a device node needs privileges, so an ordinary user gets EPERM here, while a
        // named pipe works for anyone who may write to the folder.
        if (::mknodat(destinationFolder, destinationName.c_str(), type | 0600,
                      static_cast<dev_t>(info.specialDevice)) != 0)
            return failure(errno, destinationPath);
        created = true;
        // Open the new node only as a path: opening a device or a pipe for
        // reading could block or act on the device.
        UniqueFd node(::openat(destinationFolder, destinationName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        // If the node cannot be opened, the copy still counts as done, but it keeps its initial
        // mode and times.
        if (node) {
            // fchmod and fchown refuse a path descriptor. Its entry under /proc/self/fd leads to
            // the very same node, even if the name has since been given to something else.
            std::string procPath = "/proc/self/fd/" + std::to_string(node.get());
            if (::geteuid() == 0) (void)::chown(procPath.c_str(), info.uid, info.gid);
            (void)::chmod(procPath.c_str(), info.mode & 0777);
            timespec times[2] = {info.accessTime, info.modificationTime};
            (void)::utimensat(AT_FDCWD, procPath.c_str(), times, 0);
        }
        return {};
    }

    // Sockets live only while their server does; a copy would be a dead name.
    return failure(EOPNOTSUPP, sourcePath, true);
}
