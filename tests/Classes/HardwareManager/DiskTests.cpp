#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "Darwin/Statfs.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSURL.h"
#include "HardwareManager/Disk.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

class DiskTest : public ::testing::Test {
protected:
    void SetUp() override { Disk::resetForTesting(); }
    void TearDown() override { Disk::resetForTesting(); }
};

// /sys/block/<disk>/stat with these sectors read and written.
std::string stat(std::uint64_t read, std::uint64_t written) {
    return "100 0 " + std::to_string(read) + " 10 200 0 " + std::to_string(written) + " 20 0 30 30\n";
}

struct Capacity {
    std::uint64_t total, free;
};

Capacity statfsCapacity(const std::string& path) {
    struct Darwin::statfs s {};
    EXPECT_EQ(Darwin::statfs(path.c_str(), &s), 0) << path;
    return {std::uint64_t{s.f_bsize} * s.f_blocks, std::uint64_t{s.f_bsize} * s.f_bfree};
}

TEST_F(DiskTest, ListsTheLaptopsVolumes) {
    ScopedMachine machine("laptop");
    const auto disks = Disk::allDisks();
    ASSERT_EQ(disks.size(), 2u);
    const auto& root = *disks[0];
    EXPECT_EQ(root.path(), "/");
    EXPECT_EQ(root.bsdName(), "disk0s2");
    EXPECT_EQ(root.model(), "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(root.kind(), "ext4");
    EXPECT_TRUE(root.isMain());
    EXPECT_TRUE(root.isWritable());
    EXPECT_FALSE(root.isRemovable());
    EXPECT_FALSE(root.isNetwork());
    EXPECT_TRUE(root.driver());
    const auto capacity = statfsCapacity("/");
    EXPECT_EQ(root.total(), capacity.total);
    // The platform estimates no purgeable space; the file system is live, so
    // its free space may have moved a little since the walk.
    EXPECT_NEAR(static_cast<double>(root.free()), static_cast<double>(capacity.free), 64.0 * 1024 * 1024);
    EXPECT_EQ(root.purgeable(), 0u);

    const auto& stick = *disks[1];
    EXPECT_EQ(stick.path(), "/Volumes/KINGSTON USB");
    EXPECT_EQ(stick.name(), "KINGSTON USB");
    EXPECT_EQ(stick.bsdName(), "disk1s1");
    EXPECT_EQ(stick.kind(), "vfat");
    EXPECT_FALSE(stick.isMain());
    EXPECT_TRUE(stick.isRemovable());
}

TEST_F(DiskTest, OnlyTheRootAndVolumesAreAccepted) {
    ScopedMachine machine("laptop");
    struct Case {
        const char* path;
        bool accepted;
    } cases[] = {{"/", true}, {"/Volumes/KINGSTON USB", true}, {"/System/Volumes/Data", false},
                 {"/private/var", false}, {"/boot/efi", false}};
    for (const auto& c : cases) EXPECT_EQ(Disk::disk(NSURL::fileURLWithPath(c.path, true)) != nullptr, c.accepted) << c.path;
}

TEST_F(DiskTest, TheMainDiskIsTheInternalOne) {
    struct Case {
        const char* tree;
        const char* bsdName;
        const char* model;
    } cases[] = {{"laptop", "disk0s2", "Samsung SSD 980 PRO 1TB"}, {"desktop", "disk0s1", "WDC WD10EZEX-08W"}};
    for (const auto& c : cases) {
        Disk::resetForTesting();
        ScopedMachine machine(c.tree);
        auto main = Disk::mainDisk();
        EXPECT_EQ(main->path(), "/") << c.tree;
        EXPECT_EQ(main->bsdName(), c.bsdName);
        EXPECT_EQ(main->model(), c.model);
        // A second walk keeps the object.
        EXPECT_EQ(Disk::mainDisk(), main);
    }
}

TEST_F(DiskTest, WithoutVolumesTheMainDiskIsAFreshRoot) {
    ScopedMachine machine("laptop");
    machine.write("/proc/self/mountinfo", "24 22 0:21 / /proc rw - proc proc rw\n");
    auto main = Disk::mainDisk();
    EXPECT_EQ(main->path(), "/");
    EXPECT_EQ(main->total(), 0u);
    EXPECT_EQ(main->free(), 0u);
    EXPECT_FALSE(main->driver());
    EXPECT_NE(Disk::mainDisk(), main);  // not listed
}

TEST_F(DiskTest, SpeedsDivideByTheTimeThatPassed) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    auto disk = Disk::mainDisk();
    struct Step {
        double after;
        std::uint64_t read, written;  // sectors
        std::optional<std::uint64_t> readSpeed, writeSpeed;
    } steps[] = {
        // The first reading only sets the counters.
        {0, 1000, 2000, std::nullopt, std::nullopt},
        // 20000 sectors in 2 s.
        {2, 21000, 2001, 5120000, 256},
        // A skipped refresh: 4 s between readings.
        {4, 41000, 2001, 2560000, 0},
        // One sector in 3 s: 170.67 bytes per second, truncated.
        {3, 41001, 2001, 170, 0},
        // A counter that went back (the disk was replaced): 0, and it is the
        // new reference.
        {2, 10, 2001, 0, 0},
        {2, 30, 2001, 5120, 0},
    };
    for (const auto& s : steps) {
        clock.advance(s.after);
        machine.write("/sys/block/nvme0n1/stat", stat(s.read, s.written));
        disk->readIO();
        disk->publish();
        EXPECT_EQ(disk->read(), s.read * 512);
        EXPECT_EQ(disk->readSpeed(), s.readSpeed) << s.read;
        EXPECT_EQ(disk->writeSpeed(), s.writeSpeed) << s.written;
    }
}

// Whatever the root lies on, its driver is found and gives speeds: a
// partition, a whole disk, device-mapper over a partition, and a disk and
// partition numbered with more than one digit.
TEST_F(DiskTest, SpeedsForEveryKindOfRootDevice) {
    struct Case {
        const char* tree;
        const char* bsdName;
        const char* counters;  // the stat file that must be read
    } cases[] = {
        {"laptop", "disk0s2", "/sys/block/nvme0n1/stat"},
        {"vm", "disk0", "/sys/block/vda/stat"},
        {"encrypted", "disk0", "/sys/block/dm-0/stat"},
        {"manydisks", "disk10s2", "/sys/block/sdk/stat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        Disk::resetForTesting();
        ScopedMachine machine(c.tree);
        ScopedManualClock clock;
        auto disk = Disk::mainDisk();
        EXPECT_EQ(disk->bsdName(), c.bsdName);
        EXPECT_TRUE(disk->isMain());
        ASSERT_TRUE(disk->driver());
        machine.write(c.counters, stat(1000, 2000));
        disk->readIO();
        clock.advance(2);
        machine.write(c.counters, stat(1000 + 4000, 2000 + 400));
        disk->readIO();
        disk->publish();
        EXPECT_EQ(disk->readSpeed(), 1024000u);
        EXPECT_EQ(disk->writeSpeed(), 102400u);
    }
}

// A btrfs root carries a number of the file system's own in mountinfo
// (0:33); its disk is the one it was mounted from.
TEST_F(DiskTest, ABtrfsRootIsTheMainDiskWithSpeeds) {
    ScopedMachine machine({"laptop", "laptop-on-btrfs"});
    ScopedManualClock clock;
    auto disk = Disk::mainDisk();
    EXPECT_EQ(disk->path(), "/");
    EXPECT_EQ(disk->kind(), "btrfs");
    EXPECT_EQ(disk->bsdName(), "disk0s2");
    EXPECT_EQ(disk->model(), "Samsung SSD 980 PRO 1TB");
    EXPECT_TRUE(disk->isMain());
    ASSERT_TRUE(disk->driver());
    // The subvolumes mounted elsewhere are the same file system, not
    // volumes of their own.
    EXPECT_EQ(Disk::allDisks().size(), 2u);
    machine.write("/sys/block/nvme0n1/stat", stat(1000, 2000));
    disk->readIO();
    clock.advance(2);
    machine.write("/sys/block/nvme0n1/stat", stat(1000 + 4000, 2000 + 400));
    disk->readIO();
    disk->publish();
    EXPECT_EQ(disk->readSpeed(), 1024000u);
    EXPECT_EQ(disk->writeSpeed(), 102400u);
}

TEST_F(DiskTest, AZeroCounterGivesNoSpeed) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    auto disk = Disk::mainDisk();
    machine.write("/sys/block/nvme0n1/stat", stat(0, 0));
    disk->readIO();
    clock.advance(2);
    machine.write("/sys/block/nvme0n1/stat", stat(100, 100));
    disk->readIO();
    disk->publish();
    EXPECT_EQ(disk->readSpeed(), std::nullopt);
    EXPECT_EQ(disk->read(), 51200u);
}

TEST_F(DiskTest, UnreadableStatisticsKeepTheCountersAndSpeeds) {
    ScopedMachine machine("laptop");
    ScopedManualClock clock;
    auto disk = Disk::mainDisk();
    disk->readIO();
    clock.advance(2);
    machine.write("/sys/block/nvme0n1/stat", stat(2000000 + 4000, 3000000));
    disk->readIO();
    disk->publish();
    EXPECT_EQ(disk->readSpeed(), 1024000u);
    machine.remove("/sys/block/nvme0n1/stat");
    clock.advance(2);
    disk->readIO();
    disk->publish();
    EXPECT_EQ(disk->readSpeed(), 1024000u);
    EXPECT_EQ(disk->read(), (2000000u + 4000u) * 512);
}

TEST_F(DiskTest, CapacitiesArePublishedOnlyByPublish) {
    ScopedMachine machine("laptop");
    auto own = std::make_shared<Disk>("/");
    // The scheduler's disk takes the main volume's capacities from the
    // walk; they show only once published.
    auto main = Disk::mainDisk();
    own->takeCapacity(*main);
    EXPECT_EQ(own->total(), 0u);
    EXPECT_EQ(own->free(), 0u);
    own->publish();
    main->publish();
    EXPECT_EQ(own->total(), main->total());
    EXPECT_EQ(own->free(), main->free());
    EXPECT_GT(own->total(), 0u);
}

// How this machine's root is mounted (the last mount over "/"): its type,
// its source and the kernel's name of the block device it lies on: the
// device of its own number, or, where the file system numbers its mounts
// itself (btrfs), the device it was mounted from. An overlay (a
// container's root) or tmpfs lies on none.
struct RootMount {
    std::string type, source, device;
};

RootMount thisMachinesRoot() {
    namespace fs = std::filesystem;
    RootMount root;
    std::istringstream lines(zrtest::readFile("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, number, within, mountPoint, field;
        fields >> id >> parent >> number >> within >> mountPoint;
        if (mountPoint != "/") continue;
        while (fields >> field && field != "-") {
        }
        fields >> root.type >> root.source;
        std::error_code error;
        fs::path device = number.starts_with("0:") ? fs::path(root.source) : fs::path("/sys/dev/block") / number;
        device = fs::canonical(device, error);
        root.device = !error && fs::exists(fs::path("/sys/class/block") / device.filename() / "dev")
                          ? device.filename().string()
                          : std::string();
    }
    return root;
}

TEST_F(DiskTest, ThisMachine) {
    ScopedManualClock clock;
    auto main = Disk::mainDisk();
    EXPECT_EQ(main->path(), "/");
    EXPECT_GT(main->total(), 0u);
    EXPECT_LE(main->free(), main->total());
    const RootMount root = thisMachinesRoot();
    if (root.device.empty())
        GTEST_SKIP() << "the root (" << root.type << " from " << root.source
                     << ") lies on no block device of this machine, so it has no disk throughput to show";
    if (root.device.starts_with("loop") || root.device.starts_with("zram") || root.device.starts_with("ram"))
        GTEST_SKIP() << "the root (" << root.type << " from " << root.source << ") lies on " << root.device
                     << ", a file or memory and not a disk, so it has no disk throughput to show";
    EXPECT_FALSE(main->bsdName().empty()) << root.type << " from " << root.source << " on " << root.device;
    main->readIO();
    clock.advance(2);
    main->readIO();
    main->publish();
    EXPECT_TRUE(main->driver());
    EXPECT_TRUE(main->readSpeed());
    EXPECT_TRUE(main->writeSpeed());
}

}  // namespace
