/*
 * Finds the disk or partition a mounted volume lies on and gives it out as a description
 * dictionary or an I/O registry handle. DADiskCreateFromVolumePath looks up the mount and keeps it
 * in a DADisk, with the media's BSD name when a device matches. DADiskCopyDescription then runs
 * mediaOf again on the stored volume, while DADiskCopyIOMedia relies on the stored name alone.
 */
#include "DiskArbitration/DiskArbitration.h"

#include "Foundation/NSURL.h"
#include "IOKit/BlockDevices.h"
#include "IOKit/RegistryEntries.h"
#include "IOKit/RegistryObjects.h"

namespace {

struct Media {
    std::string bsdName, kernelName, model;
    std::uint64_t size = 0;
    bool whole = false, writable = false, removable = false, internal = false;
};

// Matches major and minor numbers against each whole disk first, then its partitions. The model,
// removable and internal values come from the disk either way; name, size and writability come
// from the entry that matched. For a volume on 8:2 and a disk 8:0 listing partition 8:2, the
// result has the partition's size and whole stays false.
std::optional<Media> mediaOf(const MountedVolume& volume) {
    BlockDeviceNumber device{volume.major, volume.minor};
    // File systems that number their mounts themselves (btrfs: 0:NN) lie on
    // the device they were mounted from.
    if (device.major == 0) {
        auto source = BlockDeviceAtPath(volume.source);
        if (!source) return std::nullopt;
        device = *source;
    }
    for (const auto& disk : BlockDisks()) {
        Media m;
        m.model = disk.model;
        m.removable = disk.removable;
        m.internal = disk.internal;
        if (disk.major == device.major && disk.minor == device.minor) {
            m.bsdName = disk.bsdName;
            m.kernelName = disk.kernelName;
            m.size = disk.size;
            m.whole = true;
            m.writable = !disk.readOnly;
            return m;
        }
        for (const auto& part : disk.partitions) {
            if (part.major != device.major || part.minor != device.minor) continue;
            m.bsdName = part.bsdName;
            m.kernelName = part.kernelName;
            m.size = part.size;
            m.writable = !part.readOnly;
            return m;
        }
    }
    return std::nullopt;
}

}  // namespace

DASessionRef DASessionCreate(CFAllocatorRef) { return std::make_shared<DASession>(); }

DADiskRef DADiskCreateFromVolumePath(CFAllocatorRef, const DASessionRef& session, const NSURLPtr& path) {
    if (!session || !path || !path->isFileURL()) return nullptr;
    std::string p = path->path();
    // "/Volumes/Data/" becomes "/Volumes/Data"; the size check keeps the root "/" from turning
    // into an empty path.
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    auto volume = MountedVolumeAtPath(p);
    if (!volume) return nullptr;
    auto disk = std::make_shared<DADisk>();
    disk->volume = *volume;
    // A volume without a matching device still yields a disk, whose empty bsdName makes
    // DADiskCopyIOMedia return 0.
    if (auto media = mediaOf(*volume)) disk->bsdName = media->bsdName;
    return disk;
}

CFDictionaryRef DADiskCopyDescription(const DADiskRef& disk) {
    if (!disk) return Any();
    Any::Dictionary d;
    d[kDADiskDescriptionVolumeNameKey] = VolumeName(disk->volume);
    d[kDADiskDescriptionVolumeKindKey] = disk->volume.fileSystem;
    d[kDADiskDescriptionVolumePathKey] = NSURL::fileURLWithPath(disk->volume.path, true)->absoluteString();
    d[kDADiskDescriptionVolumeNetworkKey] = false;
    d[kDADiskDescriptionVolumeMountableKey] = true;
    if (auto media = mediaOf(disk->volume)) {
        d[kDADiskDescriptionMediaBSDNameKey] = media->bsdName;
        d[kDADiskDescriptionMediaNameKey] = media->kernelName;
        d[kDADiskDescriptionMediaSizeKey] = static_cast<unsigned long long>(media->size);
        d[kDADiskDescriptionMediaWholeKey] = media->whole;
        // Device and mount must both allow writing: a read-only mount of a writable partition
        // gives false.
        d[kDADiskDescriptionMediaWritableKey] = media->writable && !disk->volume.readOnly;
        d[kDADiskDescriptionMediaRemovableKey] = media->removable;
        d[kDADiskDescriptionMediaEjectableKey] = media->removable;
        d[kDADiskDescriptionDeviceInternalKey] = media->internal;
        if (!media->model.empty()) d[kDADiskDescriptionDeviceModelKey] = media->model;
    }
    return d;
}

io_service_t DADiskCopyIOMedia(const DADiskRef& disk) {
    if (!disk || disk->bsdName.empty()) return 0;
    auto entry = registry_entries::mediaNamed(disk->bsdName);
    return entry ? io_objects::add(entry) : 0;
}
