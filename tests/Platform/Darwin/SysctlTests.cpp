/*
 * Asks the Darwin sysctl calls for values by name and by number, and compares them with what the
 * files of a fixture machine say. The two helpers turn a failed call into nullopt, so one
 * expectation covers both a value and a refusal. The pressure test rewrites the fixture's files
 * between queries and so relies on the answers being read afresh. The last test has no fixture and
 * checks ranges on the real machine.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "Darwin/Sysctl.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// size goes in as the room in value and comes back as the length of the answer. A T that is too
// narrow ends as nullopt, while one that is too wide is caught by the size check.
template <class T>
std::optional<T> byName(const char* name) {
    T value{};
    std::size_t size = sizeof value;
    if (Darwin::sysctlbyname(name, &value, &size, nullptr, 0) != 0) return std::nullopt;
    EXPECT_EQ(size, sizeof value);
    return value;
}

// Asks twice: the null buffer in the first call yields the size needed, and the second call fills
// a buffer of that size. The size counts the closing NUL, so the last byte is checked and the text
// is then cut at the first NUL.
std::optional<std::string> text(const char* name) {
    std::size_t size = 0;
    if (Darwin::sysctlbyname(name, nullptr, &size, nullptr, 0) != 0) return std::nullopt;
    std::string buffer(size, '\0');
    if (Darwin::sysctlbyname(name, buffer.data(), &size, nullptr, 0) != 0) return std::nullopt;
    EXPECT_EQ(buffer.back(), '\0');
    return buffer.substr(0, buffer.find('\0'));
}

TEST(Sysctl, AnswersTheLaptopsNames) {
    ScopedMachine machine("laptop");
    EXPECT_EQ(byName<std::uint64_t>("hw.memsize"), 16303428ULL * 1024);
    EXPECT_EQ(byName<std::int32_t>("hw.physicalcpu"), 2);
    EXPECT_EQ(text("machdep.cpu.brand_string"), "AMD Ryzen 7 PRO 7840U w/ Radeon 780M Graphics");
    EXPECT_EQ(text("hw.model"), "21F8CTO1WW");
    EXPECT_EQ(byName<std::int32_t>("kern.memorystatus_vm_pressure_level"), 2);
    auto swap = byName<Darwin::xsw_usage>("vm.swapusage");
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->xsu_total, 8388604ULL * 1024);
    EXPECT_EQ(swap->xsu_avail, 8000000ULL * 1024);
    // Used is total less available: 8388604 - 8000000 = 388604 kB, given in bytes.
    EXPECT_EQ(swap->xsu_used, 388604ULL * 1024);
    auto boot = byName<Darwin::timeval>("kern.boottime");
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->tv_sec, 1765000000);
}

TEST(Sysctl, LoadAveragesInFixedPoint) {
    ScopedMachine machine("laptop");
    int name[] = {Darwin::CTL_VM, Darwin::VM_LOADAVG};
    Darwin::loadavg load{};
    std::size_t size = sizeof load;
    ASSERT_EQ(Darwin::sysctl(name, 2, &load, &size, nullptr, 0), 0);
    EXPECT_EQ(size, 24u);
    EXPECT_EQ(load.fscale, 2048);
    // An average is the load times fscale with the fraction dropped: 0.52 * 2048 = 1064.96 gives
    // 1064. The next two stand for 1.25 and 2.00.
    EXPECT_EQ(load.ldavg[0], 1064u);  // 0.52
    EXPECT_EQ(load.ldavg[1], 2560u);
    EXPECT_EQ(load.ldavg[2], 4096u);
}

TEST(Sysctl, PressureLevels) {
    // The first four rows leave about 55 % of memory available (9000000 of 16303428 kB), so a
    // level above 1 there must come from the stall averages. The fourth reaches 4 through its
    // "full" line, as its "some" value of 20 is below the 40 of the third. The last row has no
    // "full" line and no stall, so its 4 comes from the available share, 800000 / 16303428 or
    // about 4.9 %.
    struct Case {
        const char* pressure;  // null: no pressure file
        const char* available;
        std::optional<std::int32_t> level;
    } cases[] = {
        {"some avg10=0.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", "9000000", 1},
        {"some avg10=10.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", "9000000", 2},
        {"some avg10=40.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", "9000000", 4},
        {"some avg10=20.00 avg60=0 avg300=0 total=0\nfull avg10=10.00 avg60=0 avg300=0 total=0\n", "9000000", 4},
        {nullptr, "9000000", 1},
        {nullptr, "1500000", 2},  // 9 % available
        {nullptr, "800000", 4},   // under 5 %
        {"some avg10=0.00\n", "800000", 4},
    };
    // One machine serves all the rows: a pass sets or removes both sources before it asks, so
    // nothing carries over from the row before.
    ScopedMachine machine("desktop");
    for (const auto& c : cases) {
        if (c.pressure)
            machine.write("/proc/pressure/memory", c.pressure);
        else
            machine.remove("/proc/pressure/memory");
        machine.write("/proc/meminfo", std::string("MemTotal: 16303428 kB\nMemAvailable: ") + c.available + " kB\n");
        EXPECT_EQ(byName<std::int32_t>("kern.memorystatus_vm_pressure_level"), c.level)
            << (c.pressure ? c.pressure : "no PSI") << " " << c.available;
    }
    machine.remove("/proc/pressure/memory");
    machine.remove("/proc/meminfo");
    // With neither source left the query fails; it doesn't fall back to the normal level 1.
    EXPECT_EQ(byName<std::int32_t>("kern.memorystatus_vm_pressure_level"), std::nullopt);
}

TEST(Sysctl, SizesBuffersAndRefusals) {
    ScopedMachine machine("laptop");
    std::size_t size = 0;
    ASSERT_EQ(Darwin::sysctlbyname("hw.memsize", nullptr, &size, nullptr, 0), 0);
    EXPECT_EQ(size, 8u);
    std::uint32_t small = 0;
    size = sizeof small;
    // Clearing errno once is enough, since the three refusals expect three different codes: ENOMEM
    // for a 4-byte buffer under an 8-byte value, EPERM for an attempt to set a value, and ENOENT
    // for a name that isn't answered.
    errno = 0;
    EXPECT_EQ(Darwin::sysctlbyname("hw.memsize", &small, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    std::uint64_t value = 1;
    size = sizeof value;
    EXPECT_EQ(Darwin::sysctlbyname("hw.memsize", &value, &size, &value, sizeof value), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(Darwin::sysctlbyname("kern.hostname", &value, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

// Unreadable contents have to fail the call, as a zero or half-parsed value would look like a real
// measurement to the caller.
TEST(Sysctl, MalformedFilesGiveNoAnswer) {
    ScopedMachine machine("malformed");
    EXPECT_EQ(byName<std::uint64_t>("hw.memsize"), std::nullopt);
    EXPECT_EQ(byName<Darwin::xsw_usage>("vm.swapusage"), std::nullopt);
    EXPECT_EQ(text("machdep.cpu.brand_string"), std::nullopt);
    EXPECT_EQ(byName<Darwin::timeval>("kern.boottime"), std::nullopt);
    EXPECT_EQ(byName<std::int32_t>("kern.memorystatus_vm_pressure_level"), std::nullopt);
    int name[] = {Darwin::CTL_VM, Darwin::VM_LOADAVG};
    Darwin::loadavg load{};
    std::size_t size = sizeof load;
    EXPECT_EQ(Darwin::sysctl(name, 2, &load, &size, nullptr, 0), -1);
}

TEST(Sysctl, TheRealMachineIsInRange) {
    auto memory = byName<std::uint64_t>("hw.memsize");
    ASSERT_TRUE(memory);
    // 64 << 20 is 64 MiB in bytes, a floor that a value left in kB would miss on a machine with
    // less than 64 GiB.
    EXPECT_GT(*memory, 64ULL << 20);
    auto logical = byName<std::int32_t>("hw.logicalcpu");
    ASSERT_TRUE(logical);
    EXPECT_GE(*logical, 1);
    auto level = byName<std::int32_t>("kern.memorystatus_vm_pressure_level");
    ASSERT_TRUE(level);
    EXPECT_TRUE(*level == 1 || *level == 2 || *level == 4);
}

}  // namespace
