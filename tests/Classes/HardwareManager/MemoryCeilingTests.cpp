#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "HardwareManager/MemoryCeiling.h"
#include "Support/MachineFixture.h"

namespace {

struct CeilingCase {
    const char* name;
    const char* meminfo;  // null: no /proc/meminfo
    const char* cgroup;   // null: no /proc/self/cgroup
    const char* leafMax;
    const char* leafCurrent;
    const char* parentMax;
    const char* parentCurrent;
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

constexpr const char* kMeminfo = "MemTotal:        8000 kB\nMemFree:  1000 kB\nMemAvailable:    4000 kB\n";
constexpr const char* kGroup = "0::/user/app\n";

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

}  // namespace
