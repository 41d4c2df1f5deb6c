/*
 * Checks how the mount table becomes a list of volumes with user-facing paths and names. Most
 * tests put a fixture machine in place first, whose files then answer for /proc and /dev; two read
 * the machine the tests run on and so check only its root. The results are followed from
 * MountedVolumes() through VolumeName and VolumeMachinePath to the URLs of NSFileManager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/MountedVolumes.h"
#include "Foundation/NSFileManager.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

TEST(MountedVolumes, LocalBlockDevicesOnly) {
    ScopedMachine machine("laptop");
    auto volumes = MountedVolumes();
    ASSERT_EQ(volumes.size(), 3u);  // no proc, tmpfs, NFS, portal or second mount of the root device
    EXPECT_EQ(volumes[0].path, "/");
    EXPECT_EQ(volumes[0].source, "/dev/nvme0n1p2");
    EXPECT_EQ(volumes[0].fileSystem, "ext4");
    // The two halves of the device number, 259:2.
    EXPECT_EQ(volumes[0].major, 259u);
    EXPECT_EQ(volumes[0].minor, 2u);
    EXPECT_FALSE(volumes[0].hidden);
    EXPECT_EQ(volumes[1].path, "/boot/efi");
    EXPECT_TRUE(volumes[1].hidden);
    EXPECT_EQ(volumes[2].path, "/Volumes/KINGSTON USB");
    // A removable disk has two paths: `path` is the one under /Volumes that callers see,
    // `mountPoint` is where the system really mounted it.
    EXPECT_EQ(volumes[2].mountPoint, "/media/alice/KINGSTON USB");
    EXPECT_TRUE(volumes[2].readOnly);
    // A path under /Volumes is led back to the real mount point, with the rest of it kept. Other
    // paths only get the fixture's root in front.
    EXPECT_EQ(VolumeMachinePath("/Volumes/KINGSTON USB/DCIM"), machine.root() + "/media/alice/KINGSTON USB/DCIM");
    EXPECT_EQ(VolumeMachinePath("/etc"), machine.root() + "/etc");
}

TEST(MountedVolumes, NamesUsersKnow) {
    ScopedMachine machine("laptop");
    auto volumes = MountedVolumes();
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(VolumeName(volumes[0]), "Debian GNU/Linux");
    EXPECT_EQ(VolumeName(volumes[1]), "/boot/efi");
    EXPECT_EQ(VolumeName(volumes[2]), "KINGSTON USB");  // the label
    // Without the label links the name must come from another source, here the volume's own path.
    machine.remove("/dev/disk/by-label");
    EXPECT_EQ(VolumeName(volumes[2]), "KINGSTON USB");  // the name under /Volumes
}

// The directories above the mount points differ but the last part is the same. The first in the
// table keeps the plain name, and later ones get a space and a number from 1 up.
TEST(MountedVolumes, SameNamesAreNumbered) {
    ScopedMachine machine("laptop");
    machine.write("/proc/self/mountinfo",
                  "1 0 8:1 / /media/a/DISK rw - vfat /dev/sda1 rw\n2 0 8:2 / /run/media/b/DISK rw - vfat /dev/sda2 rw\n"
                  "3 0 8:3 / /mnt/DISK rw - ext4 /dev/sda3 rw\n");
    std::vector<std::string> paths;
    for (auto& v : MountedVolumes()) paths.push_back(v.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/Volumes/DISK", "/Volumes/DISK 1", "/Volumes/DISK 2"}));
}

TEST(MountedVolumes, MalformedLinesAreSkipped) {
    ScopedMachine machine("malformed");
    EXPECT_TRUE(MountedVolumes().empty());
    // A missing table gives an empty list, just as one without a usable line does.
    machine.remove("/proc/self/mountinfo");
    EXPECT_TRUE(MountedVolumes().empty());
}

// The option leaves out /boot/efi, which is marked hidden, so two of the three volumes remain;
// without options all three come back.
TEST(MountedVolumeURLs, SkipsHiddenVolumesAndFetchesNames) {
    ScopedMachine machine("laptop");
    auto urls = NSFileManager::defaultManager()->mountedVolumeURLsIncludingResourceValuesForKeys(
        {NSURLVolumeNameKey}, NSVolumeEnumerationSkipHiddenVolumes);
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), 2u);
    EXPECT_EQ((*urls)[0]->path(), "/");
    EXPECT_EQ((*urls)[1]->path(), "/Volumes/KINGSTON USB");
    Any name;
    ASSERT_TRUE((*urls)[1]->getResourceValue(&name, NSURLVolumeNameKey));
    EXPECT_EQ(name, Any("KINGSTON USB"));
    auto all = NSFileManager::defaultManager()->mountedVolumeURLsIncludingResourceValuesForKeys({}, 0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
}

TEST(MountedVolumes, TheRealMachineHasARoot) {
    auto volumes = MountedVolumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes[0].path, "/");
}

}  // namespace

namespace {

TEST(MountedVolumes, TheRootsNameAsAResourceValue) {
    // On this machine: the item's device is the mounted root's.
    Any name;
    ASSERT_TRUE(NSURL::fileURLWithPath("/", true)->getResourceValue(&name, NSURLVolumeNameKey));
    // asString() gives null for a value that is not text, so this must hold before the next line
    // follows the pointer.
    ASSERT_NE(name.asString(), nullptr);
    EXPECT_FALSE(name.asString()->empty());
}

}  // namespace
