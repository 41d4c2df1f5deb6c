/*
 * Looks up volumes by path and checks two views of them: the description dictionary and the chain
 * of registry entries above the volume's media. The fixtures cover partitions, whole disks,
 * encrypted volumes and btrfs mounts, whose device numbers don't match a partition. Where no disk
 * can be found, the volume is still described, but its media name is null and its chain is empty.
 * A ScopedMachine has to be in place before the lookups, because both helpers start again from the
 * path on every call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CoreServices/CSDiskSpace.h"
#include "DiskArbitration/DiskArbitration.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// A path that isn't a volume gives a null disk, which is passed on as it is; the description of a
// null disk is a null Any.
Any description(const std::string& path) {
    auto session = DASessionCreate(kCFAllocatorDefault);
    auto disk = DADiskCreateFromVolumePath(kCFAllocatorDefault, session, NSURL::fileURLWithPath(path, true));
    return DADiskCopyDescription(disk);
}

// The class names from the media entry of a volume up to the registry's root.
std::vector<std::string> ancestors(const std::string& path) {
    auto disk = DADiskCreateFromVolumePath(kCFAllocatorDefault, DASessionCreate(kCFAllocatorDefault),
                                           NSURL::fileURLWithPath(path, true));
    std::vector<std::string> classes;
    // The loop owns one entry at a time. With no media the entry is 0, the loop doesn't start and
    // the result is empty, which the tests below use as the sign for "no media".
    io_registry_entry_t current = DADiskCopyIOMedia(disk);
    while (current) {
        io_name_t name;
        EXPECT_EQ(IOObjectGetClass(current, name), kIOReturnSuccess);
        classes.emplace_back(name);
        io_registry_entry_t parent = 0;
        // The parent has to be fetched before the child is released. At the root of the registry
        // the call fails, and the 0 chosen below ends the walk.
        kern_return_t r = IORegistryEntryGetParentEntry(current, kIOServicePlane, &parent);
        IOObjectRelease(current);
        current = r == kIOReturnSuccess ? parent : 0;
    }
    return classes;
}

// The laptop's root, with ext4 and with btrfs, whose mounts carry a number
// of the file system's own (0:33) and not the partition's.
TEST(DiskArbitration, DescribesTheInternalRoot) {
    // Apart from the volume kind, both setups must give the same answers: the number 0:33 must not
    // keep the btrfs mount from being traced to the same partition.
    for (const char* kind : {"ext4", "btrfs"}) {
        SCOPED_TRACE(kind);
        ScopedMachine machine = std::string(kind) == "ext4" ? ScopedMachine("laptop")
                                                             : ScopedMachine({"laptop", "laptop-on-btrfs"});
        Any d = description("/");
        EXPECT_EQ(d["DAVolumeName"], Any("Debian GNU/Linux"));
        EXPECT_EQ(d["DAVolumeKind"], Any(kind));
        EXPECT_EQ(d["DAVolumeNetwork"], Any(false));
        EXPECT_EQ(d["DAMediaBSDName"], Any("disk0s2"));
        EXPECT_EQ(d["DAMediaName"], Any("nvme0n1p2"));
        // The size is held in 512-byte sectors: 999164559 * 512 = 511572254208 bytes.
        EXPECT_EQ(d["DAMediaSize"], Any(999164559ULL * 512));
        EXPECT_EQ(d["DAMediaWritable"], Any(true));
        EXPECT_EQ(d["DAMediaRemovable"], Any(false));
        EXPECT_EQ(d["DADeviceInternal"], Any(true));
        EXPECT_EQ(d["DADeviceModel"], Any("Samsung SSD 980 PRO 1TB"));
        std::vector<std::string> expected{"IOMedia", "IOStorageLevel", "IOStorageLevel", "IOBlockStorageDriver"};
        EXPECT_EQ(ancestors("/"), expected);
    }
}

TEST(DiskArbitration, DescribesARemovableVolume) {
    ScopedMachine machine("laptop");
    Any d = description("/Volumes/KINGSTON USB");
    EXPECT_EQ(d["DAVolumeName"], Any("KINGSTON USB"));
    EXPECT_EQ(d["DAVolumeKind"], Any("vfat"));
    EXPECT_EQ(d["DAMediaBSDName"], Any("disk1s1"));
    EXPECT_EQ(d["DAMediaRemovable"], Any(true));
    EXPECT_EQ(d["DADeviceInternal"], Any(false));
    EXPECT_EQ(d["DAMediaWritable"], Any(false));  // mounted read-only
}

// disk0 has one digit, disk0s2 two and disk10s2 three, so the driver is the second, third or
// fourth parent of the media. Code that climbs by the digits in the name would stop at the wrong
// entry if a level were missing or added.
TEST(DiskArbitration, TheDriverIsAsManyParentsUpAsTheNameHasDigitsPlusOne) {
    struct Case {
        const char* tree;
        const char* path;
        const char* bsdName;
        std::size_t levels;  // between the media and the driver
    } cases[] = {
        {"laptop", "/", "disk0s2", 2},
        {"laptop", "/Volumes/KINGSTON USB", "disk1s1", 2},
        {"vm", "/", "disk0", 1},
        {"encrypted", "/", "disk0", 1},
        {"encrypted", "/boot", "disk1s1", 2},
        {"manydisks", "/", "disk10s2", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tree) + " " + c.path);
        ScopedMachine machine(c.tree);
        EXPECT_EQ(description(c.path)["DAMediaBSDName"], Any(c.bsdName));
        std::vector<std::string> expected{"IOMedia"};
        // Inserts as many copies of the class name as there are levels, so disk10s2 expects the
        // media, three storage levels and then the driver.
        expected.insert(expected.end(), c.levels, "IOStorageLevel");
        expected.push_back("IOBlockStorageDriver");
        EXPECT_EQ(ancestors(c.path), expected);
    }
}

// btrfs numbers its mounts itself (0:NN): such a volume lies on the device
// it was mounted from, however the mount names that device.
TEST(DiskArbitration, AVolumeWithAnAnonymousNumberLiesOnItsSource) {
    struct Link {
        const char* path;
        std::string target;  // "@" stands for the platform root
    };
    // Rows with an empty bsdName must find no media: a device without a match in the tree, a
    // source that isn't a path, two sources that lead out of /dev into /sys (one by its own dots,
    // one through a link), and a link that points at itself. The encrypted row goes through two
    // links, from the mapper name to /dev/dm-0 and from there to /sys/block/dm-0.
    struct Case {
        const char* tree;
        std::string source;
        std::vector<Link> links;
        const char* bsdName;  // empty: no media
    } cases[] = {
        {"laptop", "/dev/disk/by-uuid/0f5e3c2a-7b1d-4e9a-9c41-2d6b8a0e7f13", {}, "disk0s2"},
        {"laptop", "/dev/disk/by-id/nvme-part2", {{"/dev/disk/by-id/nvme-part2", "@/dev/nvme0n1p2"}}, "disk0s2"},
        {"laptop", "/dev/disk/by-label/system", {{"/dev/disk/by-label/system", "/dev/nvme0n1p2"}}, "disk0s2"},
        {"laptop", "/dev/sda1", {}, "disk1s1"},
        {"laptop", "/dev/nvme9n1p1", {}, ""},
        {"laptop", "overlay", {}, ""},
        {"laptop", "/dev/../sys/class/block/nvme0n1p2", {}, ""},
        {"laptop", "/dev/disk/by-uuid/out", {{"/dev/disk/by-uuid/out", "../../../sys/class/block/nvme0n1p2"}}, ""},
        {"laptop", "/dev/disk/by-uuid/round", {{"/dev/disk/by-uuid/round", "round"}}, ""},
        {"encrypted",
         "/dev/mapper/sda2_crypt",
         {{"/dev/mapper/sda2_crypt", "../dm-0"}, {"/sys/class/block/dm-0", "../../block/dm-0"}},
         "disk0"},
    };
    // One copy of a tree serves its cases: their links lie apart.
    std::optional<ScopedMachine> copy;
    std::string copied;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Rows of the same tree stand together, so a new copy is made just when the name changes.
        // The old machine is gone before the next one is set up, so two of them never overlap.
        if (copied != c.tree) {
            copy.reset();
            copy.emplace(std::initializer_list<const char*>{c.tree, "laptop-on-btrfs"});
            copied = c.tree;
        }
        ScopedMachine& machine = *copy;
        // Overwrites the mount table with a single btrfs root. Between rows just the source after
        // "btrfs" varies, while the number stays 0:33 and so can't help to find the device.
        machine.write("/proc/self/mountinfo", "22 1 0:33 /@rootfs / rw,relatime shared:1 - btrfs " + c.source +
                                                  " rw,subvol=/@rootfs\n");
        for (const auto& link : c.links) {
            std::string at = machine.root() + link.path;
            // create_symlink doesn't make missing parent directories, and a tree need not have
            // them.
            std::filesystem::create_directories(std::filesystem::path(at).parent_path());
            // With "@" the link holds the full host path into the copy. Without it the text is
            // stored as it stands, so "/dev/nvme0n1p2" has to be followed inside the platform root
            // and not on the host.
            std::string target = link.target[0] == '@' ? machine.root() + link.target.substr(1) : link.target;
            std::filesystem::create_symlink(target, at);
        }
        Any d = description("/");
        EXPECT_EQ(d["DAVolumeKind"], Any("btrfs"));
        // The description and the registry walk have to agree: either both find the media or
        // neither does.
        if (*c.bsdName) {
            EXPECT_EQ(d["DAMediaBSDName"], Any(c.bsdName));
            EXPECT_FALSE(ancestors("/").empty());
        } else {
            EXPECT_TRUE(d["DAMediaBSDName"].isNull());
            EXPECT_TRUE(ancestors("/").empty());
        }
    }
}

// /etc lies inside a volume but isn't a mount point, so it gives no disk. The two copy calls have
// to accept that null and answer with a null Any and entry 0, which lets callers chain them
// unchecked.
TEST(DiskArbitration, PathsThatAreNotVolumes) {
    ScopedMachine machine("laptop");
    auto session = DASessionCreate(kCFAllocatorDefault);
    EXPECT_EQ(DADiskCreateFromVolumePath(kCFAllocatorDefault, session, NSURL::fileURLWithPath("/etc", true)), nullptr);
    EXPECT_EQ(DADiskCreateFromVolumePath(kCFAllocatorDefault, session, NSURL::fileURLWithPath("/mnt/nas", true)),
              nullptr);
    EXPECT_TRUE(DADiskCopyDescription(nullptr).isNull());
    EXPECT_EQ(DADiskCopyIOMedia(nullptr), 0u);
}

TEST(DiskArbitration, AVolumeOffTheDisksHasNoMedia) {
    ScopedMachine machine("laptop");
    // Takes the block devices away but leaves the mount table, so the file system's kind is still
    // known while the disk under it isn't.
    machine.remove("/sys/block");
    Any d = description("/");
    EXPECT_EQ(d["DAVolumeKind"], Any("ext4"));
    EXPECT_TRUE(d["DAMediaBSDName"].isNull());
    EXPECT_TRUE(ancestors("/").empty());
}

TEST(DiskArbitration, TheRealRootIsDescribed) {
    Any d = description("/");
    // The kind of the host's root file system can't be known here, so the test settles for any
    // string.
    EXPECT_NE(d["DAVolumeKind"].asString(), nullptr);
}

TEST(RecoveryEstimate, LinuxKeepsNoPurgeableSpace) {
    EXPECT_EQ(CSDiskSpaceGetRecoveryEstimate(NSURL::fileURLWithPath("/", true)), 0u);
}

}  // namespace
