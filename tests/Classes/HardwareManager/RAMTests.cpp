/*
 * Tests how RAM splits memory into app, cached, compressed and wired parts and derives use and
 * pressure from the kernel's files. reload() reads and stages a sample, publish() assigns it and
 * adds one record to the history, so nothing is visible until both have run. The total is
 * different: it is read on the first request and kept from then on. Most tests read a simulated
 * laptop or desktop, which must exist before the object is asked for anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "HardwareManager/RAM.h"
#include "Support/LogCapture.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

// The "kB" in /proc/meminfo are units of 1024 bytes, so the expected values are the file's numbers
// times this.
constexpr std::uint64_t KiB = 1024;

// Gives an object with one published sample. The caller sets up its machine first, because the
// reading happens in here.
std::shared_ptr<RAM> refreshed() {
    auto ram = RAM::create();
    ram->reload();
    ram->publish();
    return ram;
}

TEST(RAM, ReadsTheLaptop) {
    ScopedMachine machine("laptop");
    auto ram = refreshed();
    EXPECT_EQ(ram->total(), 16303428 * KiB);
    // Active + Inactive less the file cache; the file cache; zram0's 30 MiB.
    EXPECT_EQ(ram->app(), 4500000 * KiB);
    EXPECT_EQ(ram->cached(), 6500000 * KiB);
    EXPECT_EQ(ram->compressed(), 30720 * KiB);
    // Wired is what remains after available memory, app and compressed are taken from the total:
    // 2772708 KiB. App, wired and compressed therefore add up to used, which is the total less the
    // 9000000 KiB available.
    EXPECT_EQ(ram->wired(), (16303428 - 9000000 - 4500000 - 30720) * KiB);
    EXPECT_EQ(ram->used(), (16303428 - 9000000) * KiB);
    EXPECT_EQ(ram->swap().xsu_total, 8388604 * KiB);
    EXPECT_EQ(ram->swap().xsu_avail, 8000000 * KiB);
    EXPECT_EQ(ram->swap().xsu_used, 388604 * KiB);
    EXPECT_EQ(ram->pressureLevel(), RAMPressureLevel::warning);  // some avg10 = 12.5 %
    EXPECT_EQ(ram->swapins(), 1234u);
    EXPECT_EQ(ram->swapouts(), 5678u);
    ASSERT_EQ(ram->useRecords().size(), 1u);
    // A fraction between 0 and 1 in spite of its name, here about 0.448.
    EXPECT_DOUBLE_EQ(ram->useRecords()[0].percent, 7303428.0 / 16303428.0);
    EXPECT_EQ(ram->useRecords()[0].level, RAMPressureLevel::warning);
}

TEST(RAM, ReadsTheDesktop) {
    ScopedMachine machine("desktop");
    auto ram = refreshed();
    EXPECT_EQ(ram->total(), 32768000 * KiB);
    EXPECT_EQ(ram->app(), 27000000 * KiB);
    EXPECT_EQ(ram->cached(), 3000000 * KiB);
    EXPECT_EQ(ram->compressed(), 0u);
    EXPECT_EQ(ram->wired(), 4768000 * KiB);
    // Used is 32768000 - 1000000 available. The cache is reported on its own and is not a part of
    // this sum.
    EXPECT_EQ(ram->used(), 31768000 * KiB);
    EXPECT_EQ(ram->swap().xsu_total, 0u);
    // No pressure file: 3 % of the memory available is critical.
    EXPECT_EQ(ram->pressureLevel(), RAMPressureLevel::critical);
}

TEST(RAM, SamplingStagesAndPublishingAssigns) {
    ScopedMachine machine("laptop");
    auto ram = RAM::create();
    ram->reload();
    EXPECT_EQ(ram->used(), 0u);
    EXPECT_TRUE(ram->useRecords().empty());
    ram->publish();
    EXPECT_EQ(ram->used(), 7303428 * KiB);
    ram->publish();  // nothing staged: no second sample
    EXPECT_EQ(ram->useRecords().size(), 1u);
}

TEST(RAM, AppIsNeverNegative) {
    ScopedMachine machine("desktop");
    // Active and Inactive make 200000 kB, while their file parts make 500000 kB. The difference of
    // -300000 has to become 0, and the whole used amount then falls to wired and compressed.
    machine.write("/proc/meminfo",
                  "MemTotal: 8388608 kB\nMemFree: 100 kB\nMemAvailable: 2097152 kB\n"
                  "Active: 100000 kB\nInactive: 100000 kB\nActive(file): 300000 kB\nInactive(file): 200000 kB\n");
    auto ram = refreshed();
    EXPECT_EQ(ram->app(), 0u);
    EXPECT_EQ(ram->cached(), 500000 * KiB);
    EXPECT_EQ(ram->used(), ram->wired() + ram->compressed());
}

TEST(RAM, SixOfEightGibibytesIsThreeQuarters) {
    ScopedMachine machine("desktop");
    // 8388608 - 2097152 = 6291456 kB, exactly 6 GiB. MemFree is only 100 kB, so a use derived from
    // it would come out near 100 %.
    machine.write("/proc/meminfo",
                  "MemTotal: 8388608 kB\nMemFree: 100 kB\nMemAvailable: 2097152 kB\n"
                  "Active: 4194304 kB\nInactive: 0 kB\nActive(file): 0 kB\nInactive(file): 0 kB\n");
    auto ram = refreshed();
    EXPECT_EQ(ram->used(), 6ull << 30);
    ASSERT_EQ(ram->useRecords().size(), 1u);
    EXPECT_DOUBLE_EQ(ram->useRecords()[0].percent, 0.75);
}

TEST(RAM, PressureLevels) {
    // A "some" average of 15 is enough for a warning, but critical needs a high "full" average,
    // which then outweighs the other. The laptop has more than half of its memory available, so
    // the level here has to come from the pressure file.
    struct Case {
        const char* psi;
        RAMPressureLevel level;
    } cases[] = {
        {"some avg10=1.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=1\n", RAMPressureLevel::normal},
        {"some avg10=15.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=1\n", RAMPressureLevel::warning},
        {"some avg10=15.00 avg60=0 avg300=0 total=1\nfull avg10=20.00 avg60=0 avg300=0 total=1\n", RAMPressureLevel::critical},
    };
    for (const auto& c : cases) {
        ScopedMachine machine("laptop");
        machine.write("/proc/pressure/memory", c.psi);
        EXPECT_EQ(refreshed()->pressureLevel(), c.level) << c.psi;
    }
}

TEST(RAM, PressureLevelRawValues) {
    EXPECT_EQ(RAMPressureLevelFromRawValue(0), RAMPressureLevel::normal);
    EXPECT_EQ(RAMPressureLevelFromRawValue(2), RAMPressureLevel::warning);
    EXPECT_EQ(RAMPressureLevelFromRawValue(4), RAMPressureLevel::critical);
    // The raw values have gaps, and a number between two levels is refused and not rounded to a
    // neighbour. The cast makes a failure print a number where the byte would print as a
    // character.
    for (std::uint8_t raw : {1, 3, 5, 255}) EXPECT_FALSE(RAMPressureLevelFromRawValue(raw)) << int(raw);
    EXPECT_EQ(rawValue(RAMPressureLevel::critical), 4);
}

TEST(RAM, AFailedReadKeepsEverythingAndLogsOnce) {
    ScopedMachine machine("laptop");
    auto ram = refreshed();
    machine.remove("/proc/meminfo");
    // Starts after the first good sample, so the comparison below also proves that a failed read
    // logs once over reload and publish together.
    LogCapture log;
    ram->reload();
    ram->publish();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Memory update error: 5"});
    EXPECT_EQ(ram->used(), 7303428 * KiB);
    EXPECT_EQ(ram->swapins(), 1234u);
    // The failed sample adds no record, so the history holds successful readings only.
    EXPECT_EQ(ram->useRecords().size(), 1u);
}

TEST(RAM, TheHistoryKeepsTheLastSixty) {
    ScopedMachine machine("laptop");
    auto ram = RAM::create();
    // One sample more than the limit of sixty, so the oldest has to be dropped.
    for (int i = 0; i < 61; ++i) {
        ram->reload();
        ram->publish();
    }
    EXPECT_EQ(ram->useRecords().size(), RAM::kUseRecordLimit);
}

TEST(RAM, WithoutPhysicalMemoryNoSampleIsKept) {
    ScopedMachine machine("desktop");
    auto ram = RAM::create();
    // Removed before the total is first asked for, so the answer is 0, and that 0 is kept even
    // after the file has come back.
    machine.remove("/proc/meminfo");
    EXPECT_EQ(ram->total(), 0u);
    machine.write("/proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    ram->reload();
    ram->publish();
    EXPECT_EQ(ram->total(), 0u);  // asked once
    // Comes from the MemTotal of the new reading, 1000 - 500, and not from the stored total.
    EXPECT_EQ(ram->used(), 500 * KiB);
    // The share of use would be divided by a total of 0, so no record is made.
    EXPECT_TRUE(ram->useRecords().empty());
}

TEST(RAM, TotalIsAskedOnceWhenThreadsAskTogether) {
    ScopedMachine machine("laptop");
    // A fresh object in each round, because only the first request can race.
    for (int round = 0; round < 20; ++round) {
        auto ram = RAM::create();
        // Sized before the threads start, so the references to its slots stay valid. Each thread
        // writes its own slot, and the slots are read after the joins, so no lock is needed.
        std::vector<std::uint64_t> seen(8);
        std::vector<std::thread> threads;
        for (auto& slot : seen) threads.emplace_back([&ram, &slot] { slot = ram->total(); });
        for (auto& thread : threads) thread.join();
        for (auto value : seen) EXPECT_EQ(value, 16303428 * KiB);
    }
}

TEST(RAM, ThisMachine) {
    // Reads the real host, so only bounds are checked that hold whatever its memory size.
    auto ram = refreshed();
    EXPECT_GT(ram->total(), 0u);
    EXPECT_GT(ram->used(), 0u);
    EXPECT_LE(ram->used(), ram->total());
    ASSERT_EQ(ram->useRecords().size(), 1u);
    EXPECT_GT(ram->useRecords()[0].percent, 0.0);
    EXPECT_LE(ram->useRecords()[0].percent, 1.0);
}

}  // namespace
