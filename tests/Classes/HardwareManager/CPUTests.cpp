/*
 * Checks the processor name, task counts, load averages and usage percentages read from fixture
 * files. Usage comes from the difference between two samples of tick counters, or from the
 * counters as they stand when there is no earlier sample to compare with. That earlier sample is
 * shared by all CPU objects, so the fixture drops it around each test. A refresh updates, then
 * publishes, and a successful usage reading also joins the history.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HardwareManager/CPU.h"
#include "Support/LogCapture.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

class CPUTest : public ::testing::Test {
protected:
    // A sample left by another test would turn the first reading, meant to cover the time since
    // start-up, into a meaningless difference.
    void SetUp() override { CPU::forgetPreviousSample(); }
    void TearDown() override { CPU::forgetPreviousSample(); }

    static void refresh(CPU& cpu) {
        cpu.update();
        cpu.publish();
    }
};

TEST_F(CPUTest, ReadsTheLaptop) {
    ScopedMachine machine("laptop");
    auto cpu = CPU::create();
    EXPECT_EQ(cpu->name(), "AMD Ryzen 7 PRO 7840U w/ Radeon 780M Graphics");
    EXPECT_EQ(cpu->cpuCount(), 2);
    EXPECT_FALSE(cpu->usage());
    refresh(*cpu);
    EXPECT_EQ(cpu->taskCount(), 3);  // /proc/1, /proc/42, /proc/1000
    EXPECT_EQ(cpu->threadCount(), 789);
    ASSERT_TRUE(cpu->loadAvg());
    // Fixed point with a scale of 2048: 0.52 is kept as 1064 / 2048.
    EXPECT_EQ(*cpu->loadAvg(), (CPU::LoadAverages{1064.0 / 2048, 1.25, 2.0}));
    // Since start-up: cpu0 110 user+nice, 60 system (with irq and softirq),
    // 820 idle (with iowait); cpu1 200, 100, 700.
    const std::vector<CPUUsage> perCore{{11, 6, 83}, {20, 10, 70}};
    // The total is worked out from the summed ticks, not from the percentages per processor. Idle
    // is 1520 of 1990, or 76.4, giving 76; the mean of 83 and 70 would be 76.5 and round to 77.
    EXPECT_EQ(cpu->usage(), (CPUUsage{16, 8, 76}));
    EXPECT_EQ(cpu->usageList(), perCore);
    ASSERT_EQ(cpu->records().size(), 1u);
    EXPECT_EQ(cpu->records()[0], (CPURecord{{16, 8, 76}, perCore}));
}

TEST_F(CPUTest, ReadsTheDesktop) {
    ScopedMachine machine("desktop");
    auto cpu = CPU::create();
    EXPECT_EQ(cpu->cpuCount(), 4);
    refresh(*cpu);
    EXPECT_EQ(cpu->threadCount(), 200);
    ASSERT_TRUE(cpu->loadAvg());
    EXPECT_EQ(*cpu->loadAvg(), (CPU::LoadAverages{4.0, 3.0, 2.0}));
    // One tick each of user, nice, system and idle per processor.
    EXPECT_EQ(cpu->usage(), (CPUUsage{50, 25, 25}));
    EXPECT_EQ(cpu->usageList(), std::vector<CPUUsage>(4, CPUUsage{50, 25, 25}));
}

// Each share is rounded by itself, halves upwards, so the three need not add up to 100: 1 and 7 of
// 8 ticks give 13 and 88. In the first case 40, 20 and 140 of 200 ticks give 20, 10 and 70.
TEST_F(CPUTest, LaterSamplesCoverTheInterval) {
    struct Case {
        const char* first;
        const char* second;
        CPUUsage core0;
        CPUUsage total;
    } cases[] = {
        // 30 user and 10 nice, 20 system, 140 idle; cpu1 did not move.
        {"cpu0 100 10 50 800 0 0 0 0\ncpu1 5 5 5 5\n", "cpu0 130 20 70 940 0 0 0 0\ncpu1 5 5 5 5\n", {20, 10, 70},
         {20, 10, 70}},
        // Rounded on their own: 33 + 33 + 33.
        {"cpu0 0 0 0 0\ncpu1 0 0 0 0\n", "cpu0 1 0 1 1\ncpu1 0 0 0 0\n", {33, 33, 33}, {33, 33, 33}},
        // 1 of 8 is 12.5 and goes to 13.
        {"cpu0 0 0 0 0\ncpu1 0 0 0 0\n", "cpu0 1 0 0 7\ncpu1 0 0 0 0\n", {13, 0, 88}, {13, 0, 88}},
        // A user counter that wraps past 2^32 from 4294967290 to 5: 11 ticks.
        {"cpu0 4294967290 0 0 0\ncpu1 0 0 0 0\n", "cpu0 4294967301 0 0 11\ncpu1 0 0 0 0\n", {50, 0, 50}, {50, 0, 50}},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so the loop has to drop the sample itself or a case
        // would be measured against the one before.
        CPU::forgetPreviousSample();
        ScopedMachine machine("laptop");
        auto cpu = CPU::create();
        machine.write("/proc/stat", c.first);
        refresh(*cpu);
        machine.write("/proc/stat", c.second);
        refresh(*cpu);
        ASSERT_TRUE(cpu->usageList()) << c.second;
        EXPECT_EQ((*cpu->usageList())[0], c.core0) << c.second;
        // A processor whose counters did not move has an interval of zero ticks; it gets zeros
        // instead of a division by zero.
        EXPECT_EQ((*cpu->usageList())[1], CPUUsage{}) << c.second;
        EXPECT_EQ(cpu->usage(), c.total) << c.second;
        EXPECT_EQ(cpu->records().size(), 2u);
    }
}

TEST_F(CPUTest, AnotherProcessorCountStartsAfresh) {
    ScopedMachine machine("laptop");
    auto cpu = CPU::create();
    refresh(*cpu);
    // One processor cannot be compared with the earlier two, so the new counters are taken as they
    // stand: 10 of 40 ticks is 25 percent.
    machine.write("/proc/stat", "cpu0 10 0 0 30\n");
    refresh(*cpu);
    EXPECT_EQ(cpu->usage(), (CPUUsage{25, 0, 75}));
    EXPECT_EQ(cpu->usageList()->size(), 1u);
}

TEST_F(CPUTest, FailuresLogOneLineEach) {
    ScopedMachine machine("laptop");
    auto cpu = CPU::create();
    refresh(*cpu);
    machine.remove("/proc/stat");
    machine.remove("/proc/loadavg");
    LogCapture log;
    // Failures are handled in two ways: the counts drop to 0 and the load averages to nullopt,
    // while the usage keeps its last value and no record is added.
    refresh(*cpu);
    const auto lines = log.lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"❌ CPU getTaskAndThreadCount processor_set_statistics 失败",
                                               "❌ CPU getLoadavg 失败", "❌ CPU getUsage 失败"}));
    EXPECT_EQ(cpu->taskCount(), 0);
    EXPECT_EQ(cpu->threadCount(), 0);
    EXPECT_FALSE(cpu->loadAvg());
    // The usage and its history are kept.
    EXPECT_EQ(cpu->usage(), (CPUUsage{16, 8, 76}));
    EXPECT_EQ(cpu->usageList()->size(), 2u);
    EXPECT_EQ(cpu->records().size(), 1u);
}

TEST_F(CPUTest, NamesWithoutBrandAndOddBytes) {
    struct Case {
        std::string cpuinfo;
        // A byte that is not valid UTF-8 becomes the replacement character, and the valid two-byte
        // letter is kept. The literals are split before "CPU" because C is a hexadecimal digit and
        // would be read as part of the escape.
        std::string name;
    } cases[] = {
        {"processor\t: 0\n", ""},
        {"model name\t: Caf\xC3\xA9 \xFF" "CPU\n", "Caf\xC3\xA9 \xEF\xBF\xBD" "CPU"},
    };
    for (const auto& c : cases) {
        ScopedMachine machine("laptop");
        machine.write("/proc/cpuinfo", c.cpuinfo);
        LogCapture log;
        EXPECT_EQ(CPU::getName(), c.name);
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(CPUTest, TheHistoryKeepsTheLastFifty) {
    ScopedMachine machine("laptop");
    auto cpu = CPU::create();
    // One refresh more than the limit. The fixture's counters never change, so samples after the
    // first are all zeros; a zero record at the front shows that the oldest was dropped.
    for (int i = 0; i < 51; ++i) refresh(*cpu);
    EXPECT_EQ(cpu->records().size(), CPU::kRecordLimit);
    // The first sample (since start-up) is the one that went.
    EXPECT_EQ(cpu->records().front().total, CPUUsage{});
}

TEST_F(CPUTest, ThisMachine) {
    auto cpu = CPU::create();
    EXPECT_GT(cpu->cpuCount(), 0);
    refresh(*cpu);  // the ticks since start-up
    EXPECT_GT(cpu->taskCount(), 0);
    EXPECT_GE(cpu->threadCount(), cpu->taskCount() > 0 ? 1 : 0);
    ASSERT_TRUE(cpu->loadAvg());
    ASSERT_TRUE(cpu->usage());
    const auto u = *cpu->usage();
    // Separate rounding can move the sum by one either way, as 33 + 33 + 33 or 13 + 88 show. An
    // all-zero usage would fail here, which is why the first sample must cover the time since
    // start-up.
    EXPECT_GE(u.user + u.system + u.idle, 99);
    EXPECT_LE(u.user + u.system + u.idle, 101);
    EXPECT_FALSE(cpu->usageList()->empty());
}

}  // namespace
