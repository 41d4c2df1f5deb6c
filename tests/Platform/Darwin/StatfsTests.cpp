/*
 * Compares the Darwin-style statfs with the host's own statvfs on a fixture tree, where volumes go
 * by their /Volumes paths, and then checks plain bounds on the real root. A ScopedMachine must be
 * alive before the first call, because it decides which tree the paths lead into.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "Darwin/Statfs.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

TEST(Statfs, CountsInFundamentalBlocksAtTheMountPoint) {
    ScopedMachine machine("laptop");
    struct statvfs expected {};
    ASSERT_EQ(::statvfs((machine.root() + "/media/alice/KINGSTON USB").c_str(), &expected), 0);
    struct Darwin::statfs info {};
    ASSERT_EQ(Darwin::statfs("/Volumes/KINGSTON USB", &info), 0);
    // statvfs counts f_blocks in units of f_frsize, so f_bsize has to carry that value for size
    // times blocks to give bytes.
    EXPECT_EQ(info.f_bsize, expected.f_frsize);
    EXPECT_EQ(info.f_blocks, expected.f_blocks);
    EXPECT_STREQ(info.f_fstypename, "vfat");
    EXPECT_STREQ(info.f_mntonname, "/Volumes/KINGSTON USB");
    EXPECT_STREQ(info.f_mntfromname, "/dev/sda1");
    EXPECT_TRUE(info.f_flags & Darwin::MNT_LOCAL);

    ASSERT_EQ(Darwin::statfs("/", &info), 0);
    EXPECT_STREQ(info.f_fstypename, "ext4");
    EXPECT_TRUE(info.f_flags & Darwin::MNT_ROOTFS);
}

TEST(Statfs, MissingPathsFail) {
    ScopedMachine machine("laptop");
    struct Darwin::statfs info {};
    // Cleared so that a leftover ENOENT can't satisfy the check below.
    errno = 0;
    EXPECT_EQ(Darwin::statfs("/Volumes/Nothing", &info), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Darwin::statfs(nullptr, &info), -1);
}

TEST(Statfs, TheRealRootHasSpace) {
    struct Darwin::statfs info {};
    ASSERT_EQ(Darwin::statfs("/", &info), 0);
    EXPECT_GT(info.f_bsize, 0u);
    EXPECT_GT(info.f_blocks, 0u);
    EXPECT_LE(info.f_bfree, info.f_blocks);
    EXPECT_LE(info.f_bavail, info.f_bfree);
}

}  // namespace
