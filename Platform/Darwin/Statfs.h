#pragma once
// statfs in the platform's shape, in namespace Darwin because Linux has a
// statfs of its own. Sizes come from statvfs in units of the fundamental
// block size (f_frsize), which is what the platform's f_bsize means; a path
// under "/Volumes" is measured at its mount point (MountedVolumes.h).

#include <cstdint>

namespace Darwin {

inline constexpr int MFSTYPENAMELEN = 16;
inline constexpr int MAXPATHLEN = 1024;
inline constexpr std::uint32_t MNT_RDONLY = 0x00000001;
inline constexpr std::uint32_t MNT_LOCAL = 0x00001000;
inline constexpr std::uint32_t MNT_ROOTFS = 0x00004000;

struct fsid_t {
    std::int32_t val[2];
};

struct statfs {
    std::uint32_t f_bsize;  // fundamental block size: the unit of the counts below
    std::int32_t f_iosize;  // preferred transfer size
    std::uint64_t f_blocks;
    std::uint64_t f_bfree;   // free blocks, those kept for the superuser included
    std::uint64_t f_bavail;  // free blocks for everyone else
    std::uint64_t f_files;
    std::uint64_t f_ffree;
    fsid_t f_fsid;
    std::uint32_t f_owner;
    std::uint32_t f_type;
    std::uint32_t f_flags;
    std::uint32_t f_fssubtype;
    char f_fstypename[MFSTYPENAMELEN];
    char f_mntonname[MAXPATHLEN];
    char f_mntfromname[MAXPATHLEN];
    std::uint32_t f_flags_ext;
    std::uint32_t f_reserved[7];
};

// 0 on success; -1 with errno as statvfs sets it. The type and names come
// from the mount table when the path is a mounted volume's own path.
int statfs(const char* path, struct statfs* buf);

}  // namespace Darwin
