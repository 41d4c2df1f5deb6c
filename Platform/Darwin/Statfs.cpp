/*
 * Answers the platform's statfs from two sources: statvfs supplies the sizes and counts, and the
 * mount table supplies names and the local and root flags. A failed statvfs returns before the
 * caller's buffer is touched.
 */
#include "Darwin/Statfs.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "Foundation/MountedVolumes.h"

namespace Darwin {

namespace {

// Cuts text to fit and terminates it: a 16-byte target keeps at most 15 characters.
template <std::size_t N>
void copyText(char (&target)[N], const std::string& text) {
    std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

}  // namespace

int statfs(const char* path, struct statfs* buf) {
    if (!path || !buf) {
        errno = EFAULT;
        return -1;
    }
    struct statvfs info {};
    if (::statvfs(VolumeMachinePath(path).c_str(), &info) != 0) return -1;
    std::memset(buf, 0, sizeof *buf);
    // Falls back to f_bsize when the fundamental size is reported as 0, so the counts still have a
    // unit.
    unsigned long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    buf->f_bsize = static_cast<std::uint32_t>(std::min<unsigned long>(unit, std::numeric_limits<std::uint32_t>::max()));
    buf->f_iosize =
        static_cast<std::int32_t>(std::min<unsigned long>(info.f_bsize, std::numeric_limits<std::int32_t>::max()));
    buf->f_blocks = info.f_blocks;
    buf->f_bfree = info.f_bfree;
    buf->f_bavail = info.f_bavail;
    buf->f_files = info.f_files;
    buf->f_ffree = info.f_ffree;
    // The 64-bit id is split into its low half, then its high half.
    buf->f_fsid.val[0] = static_cast<std::int32_t>(info.f_fsid & 0xFFFFFFFFu);
    buf->f_fsid.val[1] = static_cast<std::int32_t>((static_cast<std::uint64_t>(info.f_fsid) >> 32) & 0xFFFFFFFFu);
    buf->f_flags = (info.f_flag & ST_RDONLY) ? MNT_RDONLY : 0;
    // For a path inside a volume the names stay empty and MNT_LOCAL stays unset, from the memset
    // above.
    if (auto volume = MountedVolumeAtPath(path)) {
        copyText(buf->f_fstypename, volume->fileSystem);
        copyText(buf->f_mntonname, volume->path);
        copyText(buf->f_mntfromname, volume->source);
        buf->f_flags |= MNT_LOCAL | (volume->path == "/" ? MNT_ROOTFS : 0);
    }
    return 0;
}

}  // namespace Darwin
