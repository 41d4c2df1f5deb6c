#include "helper/DeletionTarget.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Foundation/FileErrors.h"
#include "Foundation/FileTree.h"
#include "NSString/UnicodeText.h"
#include "ZrKit/ZrLog.h"

namespace {

constexpr unsigned kLockFlags = FS_IMMUTABLE_FL | FS_APPEND_FL;

// An entry below the target: the components from the target's folder on.
struct Entry {
    std::vector<std::string> components;
    std::string path;
    std::size_t length;  // user-perceived characters of the path
};

std::size_t characterCount(const std::string& text) {
    return zr::text::graphemeBoundaries(zr::text::toUnicode(text)).size() - 1;
}

// Every entry below the open folder, each before what it holds, in the file
// system's order; links are listed, never entered.
void collect(int folder, std::vector<std::string>& components, const std::string& path, std::vector<Entry>& out) {
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    while (dirent* item = ::readdir(listing)) {
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        components.push_back(name);
        std::string childPath = path + "/" + name;
        out.push_back(Entry{components, childPath, characterCount(childPath)});
        int child = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            collect(child, components, childPath, out);
            ::close(child);
        }
        components.pop_back();
    }
    ::closedir(listing);
}

// Clears the lock attributes of a file or folder through a descriptor of the
// entry itself; other kinds are never opened (a device could react).
void clearLockFlags(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return;
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) return;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0 || (flags & kLockFlags) == 0) return;
    flags &= ~static_cast<int>(kLockFlags);
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
}

void logPreparationFailure(const NSErrorPtr& error) {
    ZrLog({"prepareForDeletion 重置文件（夹）权限 失败: ", error}, ZrLogStyle::failure(), __FILE__,
          "prepareForDeletion(atPath:)", __LINE__);
}

}  // namespace

int DeletionTarget::open(const std::string& path, bool followLinks) {
    path_ = path;
    ParentAndName parent;
    if (int e = openParent(path, parent, followLinks)) return e;
    folder_ = std::move(parent.folder);
    name_ = std::move(parent.name);
    return 0;
}

bool DeletionTarget::exists() const {
    struct stat info {};
    return folder_ && ::fstatat(folder_.get(), name_.c_str(), &info, 0) == 0;
}

int DeletionTarget::inspect(struct stat& out) const {
    if (!folder_) return EBADF;
    return ::fstatat(folder_.get(), name_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

NSErrorPtr DeletionTarget::remove() const {
    if (!folder_) return fileError(FileOperation::remove, EBADF, path_);
    TreeFailure failure = removeEntryAt(folder_.get(), name_, path_);
    return failure.error ? fileError(FileOperation::remove, failure.error, failure.path) : nullptr;
}

void DeletionTarget::prepareForDeletion() const {
    if (!folder_) return;
    std::vector<Entry> entries{Entry{{name_}, path_, characterCount(path_)}};
    struct stat top {};
    if (inspect(top) == 0 && S_ISDIR(top.st_mode)) {
        UniqueFd folder(::openat(folder_.get(), name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> components{name_};
        if (folder) collect(folder.get(), components, path_, entries);
    }
    // Longest paths first, so entries come before the folders holding them;
    // equal lengths keep the enumeration order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.length > b.length; });

    for (const Entry& entry : entries) {
        // Reach the entry's folder again component by component, entering
        // no link, so that nothing swapped in since the listing is followed.
        UniqueFd held;
        int folder = folder_.get();
        int failed = 0;
        for (std::size_t i = 0; i + 1 < entry.components.size(); ++i) {
            UniqueFd next(::openat(folder, entry.components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                failed = errno;
                break;
            }
            held = std::move(next);
            folder = held.get();
        }
        if (failed) {
            logPreparationFailure(fileError(FileOperation::modify, failed, entry.path));
            continue;
        }
        const std::string& name = entry.components.back();
        clearLockFlags(folder, name);

        struct stat info {};
        bool inspected = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (inspected && S_ISLNK(info.st_mode)) continue;
        mode_t mode = inspected && S_ISDIR(info.st_mode) ? 0700 : 0600;
        if (::fchmodat(folder, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) != 0)
            logPreparationFailure(fileError(FileOperation::modify, errno, entry.path));
    }
}
