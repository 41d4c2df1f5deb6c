/*
 * Checks MemoryCeiling() against a simulated machine on which each case lays out its own /proc and
 * /sys/fs/cgroup files. One parameterised test covers the unified group hierarchy with its
 * memory.max and memory.current files, the other the older memory controller with its limit and
 * usage files. Both follow the same path: build the machine, write the files of the case, call
 * MemoryCeiling() and compare the result in bytes. The simulated machine has to stay in scope
 * until that call has returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HardwareManager/MemoryCeiling.h"
#include "Support/MachineFixture.h"

namespace {

// Cases are filled in by position, so a new field has to go at the end or every row below must
// change. A null text means that the file is not written at all, which is a different input from
// an empty file.
struct CeilingCase {
    const char* name;
    const char* meminfo;  // null: no /proc/meminfo
    const char* cgroup;   // null: no /proc/self/cgroup
    // The group is /user/app, the leaf, inside /user, the parent. Its room is the limit less the
    // current use, and the parent's room bounds the leaf as well.
    const char* leafMax;
    const char* leafCurrent;
    const char* parentMax;
    const char* parentCurrent;
    // In bytes. Zero and nullopt are different answers: zero says that a group has no room left,
    // nullopt that neither memory nor group could be read.
    std::optional<std::uint64_t> expected;
};

class MemoryCeilingTest : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(MemoryCeilingTest, TakesTheLeastOfAvailableMemoryAndGroupRoom) {
    const CeilingCase& c = GetParam();
    zrtest::ScopedMachine machine({});
    if (c.meminfo) machine.write("/proc/meminfo", c.meminfo);
    if (c.cgroup) machine.write("/proc/self/cgroup", c.cgroup);
    if (c.leafMax) machine.write("/sys/fs/cgroup/user/app/memory.max", c.leafMax);
    if (c.leafCurrent) machine.write("/sys/fs/cgroup/user/app/memory.current", c.leafCurrent);
    if (c.parentMax) machine.write("/sys/fs/cgroup/user/memory.max", c.parentMax);
    if (c.parentCurrent) machine.write("/sys/fs/cgroup/user/memory.current", c.parentCurrent);
    EXPECT_EQ(MemoryCeiling(), c.expected);
}

// The kernel's kB are 1024 bytes, so MemAvailable gives 4000 * 1024 = 4096000. MemTotal would give
// 8192000 and MemFree 1024000, so taking the wrong row shows in the result.
constexpr const char* kMeminfo = "MemTotal:        8000 kB\nMemFree:  1000 kB\nMemAvailable:    4000 kB\n";
// The line of the unified hierarchy, with number 0 and no controller names. Its path must match
// the folders that the test writes below /sys/fs/cgroup.
constexpr const char* kGroup = "0::/user/app\n";

// LeafRoom is 3000000 - 1000000 = 2000000, below the 4096000 available. In ParentRoomIsLess the
// parent leaves 5000000 - 4500000 = 500000, which beats the leaf's 2000000. GroupOverItsLimit must
// stop at 0, as 1000 - 2000 would wrap round in unsigned arithmetic. Without a current file the
// use counts as nothing, so the whole limit of 1000 remains. A group alone is enough for an answer
// when meminfo is missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryCeilingTest,
    ::testing::Values(
        CeilingCase{"AvailableOnly", kMeminfo, nullptr, nullptr, nullptr, nullptr, nullptr, 4096000},
        CeilingCase{"UnlimitedGroups", kMeminfo, kGroup, "max\n", "100\n", "max\n", "100\n", 4096000},
        CeilingCase{"LeafRoom", kMeminfo, kGroup, "3000000\n", "1000000\n", "max\n", "0\n", 2000000},
        CeilingCase{"ParentRoomIsLess", kMeminfo, kGroup, "3000000\n", "1000000\n", "5000000\n", "4500000\n",
                    500000},
        CeilingCase{"GroupOverItsLimit", kMeminfo, kGroup, "1000\n", "2000\n", nullptr, nullptr, 0},
        CeilingCase{"NoCurrentFile", kMeminfo, kGroup, "1000\n", nullptr, nullptr, nullptr, 1000},
        CeilingCase{"GroupWithoutMeminfo", nullptr, kGroup, "3000000\n", "1000000\n", nullptr, nullptr, 2000000},
        CeilingCase{"LegacyHierarchyOnly", kMeminfo, "4:memory:/user/app\n", "1000\n", "0\n", nullptr, nullptr,
                    4096000},
        CeilingCase{"NothingReadable", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Hosts that still mount the older hierarchies: the memory controller's
// groups under /sys/fs/cgroup/memory, with memory.limit_in_bytes and
// memory.usage_in_bytes.
struct LegacyCase {
    const char* name;
    const char* cgroup;
    // Paths have no leading slash, because the test puts "/sys/fs/cgroup/" in front of them.
    std::vector<std::pair<const char*, const char*>> files;  // under /sys/fs/cgroup
    std::optional<std::uint64_t> expected;
};

class LegacyMemoryCeilingTest : public ::testing::TestWithParam<LegacyCase> {};

TEST_P(LegacyMemoryCeilingTest, HonoursTheMemoryControllersLimits) {
    const LegacyCase& c = GetParam();
    zrtest::ScopedMachine machine({});
    // Written for every case, so 4096000 is the answer wherever no group limit applies.
    machine.write("/proc/meminfo", kMeminfo);
    machine.write("/proc/self/cgroup", c.cgroup);
    for (const auto& [path, contents] : c.files) machine.write(std::string("/sys/fs/cgroup/") + path, contents);
    EXPECT_EQ(MemoryCeiling(), c.expected);
}

// This is 2^63 - 4096, the largest signed 64-bit number rounded down to a 4096-byte page. The
// older hierarchy has no word such as "max", so an unlimited group shows up as a huge number that
// must lose against available memory.
constexpr const char* kNoLimit = "9223372036854771712\n";

// LeafLimit puts the memory line between two others, so it must be found by controller name and
// not by place; SharedWithAnotherController needs the name picked out of "cpu,memory". ParentLimit
// leaves 2500000 - 2000000 = 500000 although the leaf itself is unlimited. HybridHost has 3000000
// of room in one hierarchy and 2000000 in the other, and the smaller one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyMemoryCeilingTest,
    ::testing::Values(
        LegacyCase{"LeafLimit",
                   "12:pids:/user/app\n4:memory:/user/app\n1:name=systemd:/user/app\n",
                   {{"memory/user/app/memory.limit_in_bytes", "3000000\n"},
                    {"memory/user/app/memory.usage_in_bytes", "1000000\n"},
                    {"memory/memory.limit_in_bytes", kNoLimit}},
                   2000000},
        LegacyCase{"ParentLimit",
                   "4:memory:/user/app\n",
                   {{"memory/user/app/memory.limit_in_bytes", kNoLimit},
                    {"memory/user/app/memory.usage_in_bytes", "1000\n"},
                    {"memory/user/memory.limit_in_bytes", "2500000\n"},
                    {"memory/user/memory.usage_in_bytes", "2000000\n"}},
                   500000},
        LegacyCase{"NoLimitAnywhere",
                   "4:memory:/user/app\n",
                   {{"memory/user/app/memory.limit_in_bytes", kNoLimit},
                    {"memory/user/app/memory.usage_in_bytes", "1000\n"},
                    {"memory/memory.limit_in_bytes", kNoLimit}},
                   4096000},
        LegacyCase{"SharedWithAnotherController",
                   "7:cpu,memory:/user/app\n",
                   {{"memory/user/app/memory.limit_in_bytes", "1500000\n"},
                    {"memory/user/app/memory.usage_in_bytes", "500000\n"}},
                   1000000},
        LegacyCase{"UsageOverTheLimit",
                   "4:memory:/user/app\n",
                   {{"memory/user/app/memory.limit_in_bytes", "1000\n"},
                    {"memory/user/app/memory.usage_in_bytes", "2000\n"}},
                   0},
        // In a container the host's path names no folder: the group mounted
        // at the root is the container's own.
        LegacyCase{"InsideAContainer",
                   "4:memory:/docker/0123abcd\n",
                   {{"memory/memory.limit_in_bytes", "1000000\n"}, {"memory/memory.usage_in_bytes", "250000\n"}},
                   750000},
        // Both hierarchies mounted: each limit counts.
        LegacyCase{"HybridHost",
                   "0::/user/app\n4:memory:/user/app\n",
                   {{"user/app/memory.max", "3000000\n"},
                    {"user/app/memory.current", "0\n"},
                    {"memory/user/app/memory.limit_in_bytes", "2000000\n"},
                    {"memory/user/app/memory.usage_in_bytes", "0\n"}},
                   2000000},
        // A memory.max beside the older controller's path is not its file.
        LegacyCase{"OnlyTheControllersOwnFiles",
                   "4:memory:/user/app\n",
                   {{"user/app/memory.max", "1000\n"}, {"memory/user/app/memory.max", "1000\n"}},
                   4096000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
