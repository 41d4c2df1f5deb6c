/*
 * Checks the Mach host, processor set, clock and error text calls against machines whose /proc
 * contents are known. A ScopedMachine puts a named fixture in place for its scope, so it has to
 * exist before the call under test; tests without one read the real system and therefore check
 * only tolerances or bounds. memory() and ticks() wrap the raw calls and hand back the result code
 * along with the data, so that the failure tests can use them too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Darwin/Mach.h"
#include "Dispatch/Clock.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

struct Memory {
    kern_return_t result;
    vm_statistics64 stats{};
};

// The count tells the call how many integers the structure can hold, and the call may write to it,
// so each use starts from a fresh HOST_VM_INFO64_COUNT.
Memory memory() {
    Memory m;
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    m.result = host_statistics64(mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&m.stats), &count);
    return m;
}

std::uint64_t pageSize() {
    vm_size_t size = 0;
    EXPECT_EQ(host_page_size(mach_host_self(), &size), KERN_SUCCESS);
    return size;
}

// Converts to bytes first and then divides, rounding down to whole pages. With 4096-byte pages,
// 2100000 KiB becomes 525000 pages.
std::uint64_t pagesOfKiB(std::uint64_t kib) { return kib * 1024 / pageSize(); }

struct Ticks {
    kern_return_t result;
    std::vector<std::vector<natural_t>> processors;
};

// Returns one row per processor in the order user, system, idle, nice, which is the order the
// expected tables use. On failure the rows stay empty and only the result is meaningful.
Ticks ticks() {
    Ticks t;
    natural_t count = 0;
    processor_info_array_t info = nullptr;
    mach_msg_type_number_t infoCount = 0;
    t.result = host_processor_info(mach_host_self(), PROCESSOR_CPU_LOAD_INFO, &count, &info, &infoCount);
    if (t.result != KERN_SUCCESS) return t;
    EXPECT_EQ(infoCount, count * CPU_STATE_MAX);
    for (natural_t i = 0; i < count; ++i) {
        // The array is flat, with CPU_STATE_MAX counters per processor, so processor 1 starts at
        // element CPU_STATE_MAX.
        const integer_t* p = info + i * CPU_STATE_MAX;
        // The array holds signed integers while the counters are unsigned; the casts keep values
        // above 2^31 from reading as negative.
        t.processors.push_back({static_cast<natural_t>(p[CPU_STATE_USER]), static_cast<natural_t>(p[CPU_STATE_SYSTEM]),
                                static_cast<natural_t>(p[CPU_STATE_IDLE]), static_cast<natural_t>(p[CPU_STATE_NICE])});
    }
    // The call hands the array over to the caller, who must release it. The size is in bytes,
    // hence the factor on the integer count.
    vm_deallocate(mach_task_self(), reinterpret_cast<vm_address_t>(info), infoCount * sizeof(integer_t));
    return t;
}

TEST(HostStatistics, MapsTheLaptopsMemoryOntoPageCounts) {
    ScopedMachine machine("laptop");
    auto m = memory();
    ASSERT_EQ(m.result, KERN_SUCCESS);
    const auto& s = m.stats;
    EXPECT_EQ(s.free_count, pagesOfKiB(2100000));
    EXPECT_EQ(s.active_count, pagesOfKiB(5000000));
    EXPECT_EQ(s.inactive_count, pagesOfKiB(6000000));
    EXPECT_EQ(s.speculative_count, 0u);
    EXPECT_EQ(s.purgeable_count, 0u);
    // External and internal pages split the same memory as active and inactive ones: 6500000 +
    // 4500000 equals 5000000 + 6000000 KiB.
    EXPECT_EQ(s.external_page_count, pagesOfKiB(6500000));
    EXPECT_EQ(s.internal_page_count, pagesOfKiB(4500000));
    // zram0 holds 30 MiB of compressed pages.
    EXPECT_EQ(s.compressor_page_count, 31457280 / pageSize());
    EXPECT_EQ(s.swapins, 1234u);
    EXPECT_EQ(s.swapouts, 5678u);
    EXPECT_EQ(s.faults, 99999u);
    EXPECT_EQ(s.pageins, 321u);
    EXPECT_EQ(s.compressions, 22u);
    EXPECT_EQ(s.decompressions, 11u);
    // app + wired + compressed is MemTotal - MemAvailable, to the page.
    std::uint64_t app =
        s.active_count + s.inactive_count + s.speculative_count - s.purgeable_count - s.external_page_count;
    // In KiB, app is 11000000 - 6500000 = 4500000 and the compressor holds 30720. The total of
    // 7303428 therefore leaves 2772708 for wired memory, which has no expectation of its own
    // above.
    EXPECT_EQ(app + s.wire_count + s.compressor_page_count, pagesOfKiB(16303428 - 9000000));
}

TEST(HostStatistics, UsedMemoryAgreesWithMeminfoOnThisMachine) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0, total = 0, available = 0;
    std::string unit;
    while (meminfo >> key >> value) {
        if (key == "MemTotal:") total = value * 1024;
        if (key == "MemAvailable:") available = value * 1024;
        // Swallows the rest of the line, so the next key is read from a line start whether or not
        // the value had a unit.
        std::getline(meminfo, unit);
    }
    ASSERT_GT(total, 0u);
    auto m = memory();
    ASSERT_EQ(m.result, KERN_SUCCESS);
    const auto& s = m.stats;
    // Widened to 64 bits before adding, so that the sums of page counts have room.
    std::uint64_t cached = static_cast<std::uint64_t>(s.purgeable_count) + s.external_page_count;
    std::uint64_t all = static_cast<std::uint64_t>(s.active_count) + s.inactive_count + s.speculative_count;
    // The subtraction is unsigned; without the guard, more cached than counted pages would wrap to
    // a huge number.
    std::uint64_t app = all > cached ? all - cached : 0;
    double used = static_cast<double>((app + s.wire_count + s.compressor_page_count) * pageSize());
    double expected = static_cast<double>(total - available);
    // The two readings are taken one after the other while the machine keeps running, so they can
    // only agree roughly; two percent is allowed.
    EXPECT_NEAR(used, expected, expected * 0.02);
}

TEST(HostStatistics, FailsOnUnreadableMemoryAndBadArguments) {
    {
        // The inner scope ends this fixture before the next one is set up.
        ScopedMachine machine("malformed");
        EXPECT_EQ(memory().result, KERN_FAILURE);
    }
    ScopedMachine machine("laptop");
    machine.remove("/proc/meminfo");
    EXPECT_EQ(memory().result, KERN_FAILURE);
    vm_statistics64 stats{};
    // One integer too few for the structure: the call must refuse instead of filling it partly.
    mach_msg_type_number_t small = HOST_VM_INFO64_COUNT - 1;
    EXPECT_EQ(host_statistics64(mach_host_self(), HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&stats), &small),
              KERN_INVALID_ARGUMENT);
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    // The count is right this time, so the refusal is due to the flavor argument.
    EXPECT_EQ(host_statistics64(mach_host_self(), 2, reinterpret_cast<host_info64_t>(&stats), &count),
              KERN_INVALID_ARGUMENT);
}

TEST(ProcessorInfo, FoldsLinuxTicksIntoFourCounters) {
    ScopedMachine machine("laptop");
    auto t = ticks();
    ASSERT_EQ(t.result, KERN_SUCCESS);
    // user, system (with irq, softirq, steal), idle (with iowait), nice
    std::vector<std::vector<natural_t>> expected = {{100, 60, 820, 10}, {200, 100, 700, 0}};
    EXPECT_EQ(t.processors, expected);
}

TEST(ProcessorInfo, CountersWrapAtThirtyTwoBits) {
    ScopedMachine machine("laptop");
    // The columns are user, nice, system, idle. 4294967301 is 2^32 + 5 and wraps to 5, 4294967296
    // wraps to 0, and idle stays 7. The columns missing after idle add nothing.
    machine.write("/proc/stat", "cpu0 4294967301 0 4294967296 7\n");
    auto t = ticks();
    ASSERT_EQ(t.result, KERN_SUCCESS);
    EXPECT_EQ(t.processors, (std::vector<std::vector<natural_t>>{{5, 0, 7, 0}}));
}

TEST(ProcessorInfo, MalformedOrMissingStatisticsFail) {
    ScopedMachine machine("malformed");
    EXPECT_EQ(ticks().result, KERN_FAILURE);
    // The first check met a file that cannot be parsed; this one covers a file that is not there.
    machine.remove("/proc/stat");
    EXPECT_EQ(ticks().result, KERN_FAILURE);
}

TEST(ProcessorInfo, TheRealMachineHasItsOnlineProcessors) {
    auto t = ticks();
    ASSERT_EQ(t.result, KERN_SUCCESS);
    EXPECT_GE(t.processors.size(), 1u);
    EXPECT_LE(t.processors.size(), 4096u);
}

TEST(ProcessorSet, CountsProcessesAndThreads) {
    ScopedMachine machine("laptop");
    processor_set_name_t set = 0;
    ASSERT_EQ(processor_set_default(mach_host_self(), &set), KERN_SUCCESS);
    processor_set_load_info info{};
    mach_msg_type_number_t count = PROCESSOR_SET_LOAD_INFO_COUNT;
    ASSERT_EQ(
        processor_set_statistics(set, PROCESSOR_SET_LOAD_INFO, reinterpret_cast<processor_set_info_t>(&info), &count),
        KERN_SUCCESS);
    EXPECT_EQ(info.task_count, 3);
    EXPECT_EQ(info.thread_count, 789);
    // Mach gives the load as an integer scaled by 1000, so 520 is a load of 0.52.
    EXPECT_EQ(info.load_average, 520);
}

TEST(ProcessorSet, MalformedLoadFails) {
    ScopedMachine machine("malformed");
    processor_set_name_t set = 0;
    // Getting the set's name succeeds even on the malformed machine; the failure shows only when
    // its statistics are asked for.
    ASSERT_EQ(processor_set_default(mach_host_self(), &set), KERN_SUCCESS);
    processor_set_load_info info{};
    mach_msg_type_number_t count = PROCESSOR_SET_LOAD_INFO_COUNT;
    EXPECT_EQ(
        processor_set_statistics(set, PROCESSOR_SET_LOAD_INFO, reinterpret_cast<processor_set_info_t>(&info), &count),
        KERN_FAILURE);
}

TEST(MachTime, FollowsTheProcessClock) {
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    std::uint64_t before = mach_absolute_time();
    clock->advance(2.5);
    // The timebase checked below is 1/1, so ticks are nanoseconds and 2.5 seconds are exactly
    // 2500000000 of them.
    EXPECT_EQ(mach_absolute_time() - before, 2500000000u);
    // The comparison above is an EXPECT, so this line is reached even when it fails and the manual
    // clock does not stay installed for later tests.
    Clock::install(nullptr);
    mach_timebase_info_data_t base{};
    ASSERT_EQ(mach_timebase_info(&base), KERN_SUCCESS);
    EXPECT_EQ(base.numer, 1u);
    EXPECT_EQ(base.denom, 1u);
}

TEST(MachErrors, TextsForKnownCodes) {
    EXPECT_STREQ(mach_error_string(0), "(os/kern) successful");
    // The code does not fit a signed 32-bit value as written, hence the cast; it becomes a
    // negative number with the same bits.
    EXPECT_STREQ(mach_error_string(static_cast<kern_return_t>(0xe00002c1)), "(iokit/common) privilege violation");
    EXPECT_STREQ(mach_error_string(12345), "unknown error");
}

}  // namespace
