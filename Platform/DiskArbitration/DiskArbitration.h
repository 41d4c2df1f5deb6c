#pragma once
// Disk Arbitration: a mounted volume's description and its media entry in
// the I/O registry. Volumes are those of MountedVolumes.h; their devices
// are found among the disks of BlockDevices.h by device number (for a file
// system that numbers its mounts itself, by the device it was mounted
// from). Safe from any thread.

#include <memory>
#include <string>

#include "CoreFoundation/CFBase.h"
#include "Foundation/MountedVolumes.h"
#include "Foundation/NSURL.h"
#include "IOKit/IOKitLib.h"

inline constexpr const char* kDADiskDescriptionVolumeNameKey = "DAVolumeName";  // text
inline constexpr const char* kDADiskDescriptionVolumeKindKey = "DAVolumeKind";  // text: the file-system type
inline constexpr const char* kDADiskDescriptionVolumePathKey = "DAVolumePath";  // URL text of the volume
inline constexpr const char* kDADiskDescriptionVolumeNetworkKey =
    "DAVolumeNetwork";  // Boolean, false: volumes here are local
inline constexpr const char* kDADiskDescriptionVolumeMountableKey = "DAVolumeMountable";  // Boolean
inline constexpr const char* kDADiskDescriptionMediaBSDNameKey = "DAMediaBSDName";        // text: "disk0s2"
inline constexpr const char* kDADiskDescriptionMediaNameKey = "DAMediaName";    // text: the kernel's name, "nvme0n1p2"
inline constexpr const char* kDADiskDescriptionMediaSizeKey = "DAMediaSize";    // unsigned, bytes
inline constexpr const char* kDADiskDescriptionMediaWholeKey = "DAMediaWhole";  // Boolean
inline constexpr const char* kDADiskDescriptionMediaWritableKey = "DAMediaWritable";    // Boolean
inline constexpr const char* kDADiskDescriptionMediaRemovableKey = "DAMediaRemovable";  // Boolean
inline constexpr const char* kDADiskDescriptionMediaEjectableKey = "DAMediaEjectable";  // Boolean
inline constexpr const char* kDADiskDescriptionDeviceModelKey = "DADeviceModel";        // text, when the disk tells
inline constexpr const char* kDADiskDescriptionDeviceInternalKey =
    "DADeviceInternal";  // Boolean: not removable, not on USB

class DASession {};
using DASessionRef = std::shared_ptr<DASession>;

// One mounted volume and, when it sits on one of the machine's disks, that
// disk or partition.
class DADisk {
public:
    MountedVolume volume;
    std::string bsdName;  // empty when the volume's device is not a disk here
};
using DADiskRef = std::shared_ptr<DADisk>;

inline void CFRelease(const DASessionRef&) {}
inline void CFRelease(const DADiskRef&) {}

DASessionRef DASessionCreate(CFAllocatorRef allocator);
// The disk of the volume mounted at the URL's path ("/" or "/Volumes/<name>");
// none for a path that is not a mounted volume's own.
DADiskRef DADiskCreateFromVolumePath(CFAllocatorRef allocator, const DASessionRef& session, const NSURLPtr& path);
// The description; the media keys only when the volume sits on a disk here.
CFDictionaryRef DADiskCopyDescription(const DADiskRef& disk);
// The disk's media entry in the registry, released by the caller; 0 when
// the volume's device is not a disk here.
io_service_t DADiskCopyIOMedia(const DADiskRef& disk);
