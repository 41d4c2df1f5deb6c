/*
 * Lists the mounted volumes from the kernel's mount table and gives media a path under "/Volumes".
 * MountedVolumes() goes through the table at each call, and MountedVolumeAtPath() and
 * VolumeMachinePath() search its result, so they follow mounts as they come and go. VolumeName()
 * finds a display name from the disk labels, the volume's path or the system's own name. The open
 * mount table and the system name are shared by all threads, while the parsing buffers belong to
 * each thread.
 */
#include "Foundation/MountedVolumes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <dirent.h>

#include "Foundation/KeptFile.h"
#include "Foundation/PlatformSettings.h"

namespace {

constexpr std::string_view kVolumes = "/Volumes/";

// An interrupted read is tried again. None means the file could not be opened; an empty file gives
// an empty text.
std::optional<std::string> readAll(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[16384];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// mountinfo writes blanks, tabs, line ends and backslashes as octal escapes.
std::string unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. For "\040" the sum
        // is 0 * 64 + 4 * 8 + 0 = 32, a blank, so "USB\040Stick" becomes "USB Stick".
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The blank-separated fields of a line, into `fields` (reused from line
// to line, so a long table costs no allocation per line).
void split(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        // Empty pieces between neighbouring blanks are dropped. The fields are views into the line
        // and must not outlive its text.
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

bool parseDevice(std::string_view text, unsigned& major, unsigned& minor) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    auto a = std::from_chars(text.data(), text.data() + colon, major);
    auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
    // Both numbers must use up their whole part: "8:17" gives 8 and 17, and "8:17x" is refused.
    // After a refusal the outputs may already have been changed.
    return a.ec == std::errc() && a.ptr == text.data() + colon && b.ec == std::errc() &&
           b.ptr == text.data() + text.size();
}

// The name under "/Volumes" for a mount point where desktops mount media.
std::optional<std::string> volumeName(const std::string& mountPoint) {
    // Empty parts are dropped, so doubled or trailing slashes do not matter. "/media/user/Stick",
    // "/media/Stick", "/mnt/Stick" and "/run/media/user/Stick" all give "Stick"; "/mnt/a/b" gives
    // none.
    std::vector<std::string_view> parts;
    std::string_view rest = mountPoint;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    auto name = [&](std::size_t i) { return std::optional<std::string>(std::string(parts[i])); };
    if (parts.size() == 3 && parts[0] == "media") return name(2);
    if (parts.size() == 2 && (parts[0] == "media" || parts[0] == "mnt")) return name(1);
    if (parts.size() == 4 && parts[0] == "run" && parts[1] == "media") return name(3);
    return std::nullopt;
}

}  // namespace

bool IsNetworkFileSystem(std::string_view type) {
    static constexpr std::array<std::string_view, 12> kRemote = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "glusterfs", "afs", "davfs", "fuse.sshfs", "fuse.rclone"};
    // Types are compared whole, so "fuse.sshfs" matches but a bare "fuse" does not.
    return std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end();
}

std::vector<MountedVolume> MountedVolumes() {
    std::vector<MountedVolume> volumes;
    // Never destroyed: a worker may still sample while the process exits.
    static KeptFile& mountInfo = *new KeptFile("/proc/self/mountinfo");
    // One buffer per thread, because the text and its fields may be views into it and another
    // thread's listing would overwrite them.
    thread_local std::vector<char> bytes;
    auto text = mountInfo.read(bytes);
    if (!text) return volumes;
    std::set<std::pair<unsigned, unsigned>> devices;
    std::set<std::string> names;
    std::string_view rest = *text;
    thread_local std::vector<std::string_view> fields;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // id parent major:minor root mount-point options [optional...] - type source super-options
        split(line, fields);
        // The number of optional fields varies, so the type and source are found from the lone
        // "-". In "36 25 8:17 / /mnt/Stick rw shared:1 - ext4 /dev/sdb1 rw" it is field 7, the
        // type is field 8 and the source field 9.
        auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 3 || dash - fields.begin() < 6) continue;
        MountedVolume v;
        if (!parseDevice(fields[2], v.major, v.minor)) continue;
        // Escapes are decoded only after the split, since a decoded blank in a mount point would
        // otherwise break it into two fields.
        v.mountPoint = unescaped(fields[4]);
        v.fileSystem = unescaped(*(dash + 1));
        v.source = unescaped(*(dash + 2));
        std::string_view options = fields[5];
        v.readOnly = options == "ro" || options.starts_with("ro,");
        if (IsNetworkFileSystem(v.fileSystem)) continue;
        bool isRoot = v.mountPoint == "/";
        // The root counts whatever backs it (an overlay in a container);
        // every other volume must sit on a block device.
        if (!isRoot && !v.source.starts_with("/dev/")) continue;
        // A device mounted again (bind mounts) is listed once, where it was
        // mounted first.
        if (!isRoot && !devices.insert({v.major, v.minor}).second) continue;
        if (isRoot) {
            // The root's device is noted so that a later bind mount from it is not listed as a
            // volume of its own. The result is ignored, as the root is listed even when its device
            // was seen before.
            devices.insert({v.major, v.minor});
            v.path = "/";
            // A later mount over "/" replaces the earlier one.
            volumes.erase(std::remove_if(volumes.begin(), volumes.end(), [](auto& o) { return o.path == "/"; }),
                          volumes.end());
        } else if (auto name = volumeName(v.mountPoint)) {
            // Two media of one name: the platform numbers the later one.
            std::string unique = *name;
            // The insert both tests a name and reserves it. Three media called "Stick" become
            // "Stick", "Stick 1" and "Stick 2", in the order of the table.
            for (int n = 1; !names.insert(unique).second; ++n) unique = *name + " " + std::to_string(n);
            v.path = std::string(kVolumes) + unique;
        } else {
            // Any other mount point, such as "/boot", keeps its machine path and is marked hidden.
            v.path = v.mountPoint;
            v.hidden = true;
        }
        volumes.push_back(std::move(v));
    }
    // The root moves to the front and the others keep the order of the table.
    std::stable_partition(volumes.begin(), volumes.end(), [](const MountedVolume& v) { return v.path == "/"; });
    return volumes;
}

std::optional<MountedVolume> MountedVolumeAtPath(std::string_view path) {
    // The path must match exactly; "/Volumes/Stick/" with a trailing slash does not find
    // "/Volumes/Stick".
    for (auto& volume : MountedVolumes())
        if (volume.path == path) return volume;
    return std::nullopt;
}

std::string VolumeMachinePath(std::string_view path) {
    if (path.starts_with(kVolumes)) {
        // For "/Volumes/Stick/a/b" the name is "Stick" and the tail "/a/b". With that volume
        // mounted at "/media/user/Stick", the path becomes "/media/user/Stick/a/b" under the
        // platform root. A name that matches no volume falls through, and the path is used as
        // given.
        std::string_view rest = path.substr(kVolumes.size());
        std::string_view name = rest.substr(0, rest.find('/'));
        std::string_view tail = rest.substr(name.size());
        for (auto& volume : MountedVolumes())
            if (volume.path.size() == kVolumes.size() + name.size() && volume.path.ends_with(name))
                return PlatformPath(volume.mountPoint + std::string(tail));
    }
    return PlatformPath(path);
}

namespace {

// udev writes blanks and other unsafe bytes of a label as "\xNN".
std::string labelText(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        // Both characters after the "x" must be hex digits, which the end pointer proves:
        // "My\x20Disk" becomes "My Disk", and "\x2g" stays as written.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr == name.data() + i + 4) {
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::optional<std::string> fileSystemLabel(const std::string& source) {
    std::string folder = PlatformPath("/dev/disk/by-label");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::string_view device = source;
    // Only the last path component is compared, because the links are usually relative:
    // "../../sdb1" matches "/dev/sdb1". Without a slash, npos + 1 wraps to 0 and the whole text is
    // kept.
    device = device.substr(device.rfind('/') + 1);
    std::optional<std::string> label;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        ssize_t length = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        // readlink writes no closing NUL, so the view takes its length from the result.
        std::string_view linked(target, static_cast<std::size_t>(length));
        if (linked.substr(linked.rfind('/') + 1) == device) {
            label = labelText(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

std::optional<std::string> readSystemName() {
    auto text = readAll(PlatformPath("/etc/os-release"));
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.starts_with("NAME=")) continue;
        std::string_view value = line.substr(5);
        // Quotes are removed only as a matching pair, and the size test keeps a lone quote from
        // counting as both ends. An empty name is passed over and the search goes on.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// The system's name does not change while the platform settings hold: it
// is read once for them.
std::optional<std::string> systemName() {
    struct Kept {
        std::mutex mutex;
        std::shared_ptr<const PlatformSettings> readFor;
        std::optional<std::string> name;
    };
    // Never destroyed: a worker may still sample while the process exits.
    static Kept& kept = *new Kept;
    auto settings = PlatformSettings::current();
    std::lock_guard lock(kept.mutex);
    // The lock is held during the read, so threads arriving together read the file once. A missing
    // name is kept as well and not looked for again until the settings change.
    if (settings != kept.readFor) {
        kept.name = readSystemName();
        kept.readFor = std::move(settings);
    }
    return kept.name;
}

}  // namespace

std::string VolumeName(const MountedVolume& volume) {
    // The disk's own label wins, so the number added to tell two media apart shows only when no
    // label is found. The mount point is the last resort, for hidden volumes and for a root whose
    // system name is unknown.
    if (auto label = fileSystemLabel(volume.source); label && !label->empty()) return *label;
    if (volume.path.starts_with(kVolumes)) return volume.path.substr(kVolumes.size());
    if (volume.path == "/")
        if (auto name = systemName()) return *name;
    return volume.mountPoint;
}
