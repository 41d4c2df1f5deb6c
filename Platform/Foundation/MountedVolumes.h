#pragma once
// The machine's mounted volumes as the platform lists them: local file
// systems on block devices, read from /proc/self/mountinfo under the
// platform root. The root file system is "/"; media mounted where desktops
// put removable and extra disks (/media/<user>/<name>, /run/media/<user>/<name>,
// /media/<name>, /mnt/<name>) stand for "/Volumes/<name>". Remote, network
// and virtual file systems are left out, so nothing that lists or measures
// volumes can hang on a dead network mount. Read afresh on every call (from
// a descriptor kept open; inside a sampling scope the first read of the
// scope serves), except the system's name, read once per platform
// settings; safe from any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MountedVolume {
    std::string path;        // the platform's path: "/", "/Volumes/<name>" or the mount point
    std::string mountPoint;  // where Linux mounted it
    std::string source;      // the device ("/dev/nvme0n1p2")
    std::string fileSystem;  // "ext4", "vfat", ...
    unsigned major = 0;
    unsigned minor = 0;
    bool readOnly = false;
    // Neither the root nor under "/Volumes": /boot, /home and other local
    // mounts that the platform does not show as volumes of their own.
    bool hidden = false;
};

std::vector<MountedVolume> MountedVolumes();
// The volume whose platform path is exactly `path`.
std::optional<MountedVolume> MountedVolumeAtPath(std::string_view path);
// Where a platform path lives on this machine, under the platform root:
// "/Volumes/<name>/x" becomes "<mount point>/x"; other paths stay as they are.
std::string VolumeMachinePath(std::string_view path);
// The name users know a volume by: the file system's label
// (/dev/disk/by-label), else its name under "/Volumes", else, for the root,
// the system's name (NAME of /etc/os-release), else its mount point.
std::string VolumeName(const MountedVolume& volume);
// Whether a file-system type is remote (nfs, cifs, sshfs, ...).
bool IsNetworkFileSystem(std::string_view type);
