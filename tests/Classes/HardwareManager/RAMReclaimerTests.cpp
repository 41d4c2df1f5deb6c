/*
 * Drives RAMReclaimer with invented memory statistics and a manual clock. A reclaim passes its
 * guards, measures, holds memory for a while, waits, measures again and returns the gain in bytes,
 * an error or a cancellation. It waits on the clock and would block the test's own thread, so the
 * fixture runs it on a task while the test moves the clock on. Calls that end before the first
 * wait, such as refusals by a guard, are made directly. The fake machine counts its readings,
 * which tells the tests how far a reclaim has come.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "Dispatch/Clock.h"
#include "Dispatch/Task.h"
#include "HardwareManager/RAMReclaimer.h"
#include "Support/MachineFixture.h"

namespace {

using Reclaimer = RAMReclaimer;
using Error = RAMReclaimer::ReclaimError;
using Stats = RAMReclaimer::MemoryStatistics;

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// Answers the reclaimer's statistics in turn; the last answer repeats.
struct FakeMachine {
    // Guards the answers, which are taken on the task's thread.
    std::mutex mutex;
    std::deque<std::optional<Stats>> answers{Stats{64 * MiB, 64 * MiB, 0}};
    // Atomic because tests poll it without the lock while a reclaim is running on another thread.
    std::atomic<int> reads{0};
    std::optional<std::uint64_t> ceiling;

    std::optional<Stats> next() {
        std::lock_guard lock(mutex);
        ++reads;
        auto answer = answers.front();
        // The last answer stays in the queue, so front() always finds one as long as a test
        // assigns at least one. A single answer therefore serves as both the first and the second
        // measurement, which makes the gain zero.
        if (answers.size() > 1) answers.pop_front();
        return answer;
    }
};

// A small configuration: at most 2 MiB mapped, cooldown 5 s, 1 s delay.
Reclaimer::Configuration small() {
    // The order is maximum allocation, share of reclaimable memory, chunk size, cooldown in
    // seconds and delay in nanoseconds. The maximum splits into 2 MiB / 64 KiB = 32 chunks.
    return {2 * MiB, 0.8, 64 * 1024, 5.0, 1'000'000'000};
}

class RAMReclaimerTest : public ::testing::Test {
protected:
    // Declared first, so the manual clock is in place before the reclaimer is built and is removed
    // only after the other members are gone.
    ScopedManualClock clock;
    std::shared_ptr<FakeMachine> machine = std::make_shared<FakeMachine>();
    // The callbacks hold the fake machine by shared pointer, so it lives as long as any reclaimer
    // that may still ask it.
    std::shared_ptr<Reclaimer> reclaimer = std::make_shared<Reclaimer>(
        [m = machine] { return m->next(); }, [m = machine] { return m->ceiling; });

    // Runs one reclaim on a task, moving the manual clock on until it ends.
    Reclaimer::Result run(const Reclaimer::Configuration& configuration, bool cancelFirst = false) {
        // The task gets its own copies of the reclaimer pointer and the configuration, so it does
        // not depend on this call's arguments.
        auto task = Task::detachedValue<Reclaimer::Result>(
            TaskPriority::userInitiated, [r = reclaimer, configuration] { return r->reclaim(configuration); });
        // The task may or may not have begun by now, so a test that cancels here has to accept
        // either zero or one reading.
        if (cancelFirst) task.cancel();
        return finish(task);
    }
    Reclaimer::Result finish(const TypedTask<Reclaimer::Result>& task) {
        for (int i = 0; i < 100000 && !task.handle->isFinished(); ++i) {
            // Many small steps instead of one large one: the reclaim starts its waits at moments
            // this thread can't see, and time that passed before a wait began would not count
            // towards it.
            clock.advance(0.1);
            std::this_thread::yield();
        }
        return task.value().value();
    }
    // The alternative is tested first, since std::get throws when the variant holds a byte count
    // or a cancellation.
    static bool failedWith(const Reclaimer::Result& result, Error error) {
        return std::holds_alternative<Error>(result) && std::get<Error>(result) == error;
    }
};

TEST_F(RAMReclaimerTest, InvalidConfigurationsChangeNothing) {
    // Every ordered comparison with NaN is false, so a check that only looks for values that are
    // too small or too large would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Reclaimer::Configuration cases[] = {
        {GiB, 0.0, MiB, 5, 0}, {GiB, 1.5, MiB, 5, 0}, {GiB, nan, MiB, 5, 0}, {0, 0.8, MiB, 5, 0},
        {GiB, 0.8, 0, 5, 0},   {GiB, 0.8, MiB, -1, 0}, {GiB, 0.8, MiB, nan, 0},
    };
    for (const auto& configuration : cases) {
        // All cases share one reclaimer. That works only because an invalid configuration is
        // refused before a reading is made, the running state is set or a cooldown begins.
        EXPECT_TRUE(failedWith(reclaimer->reclaim(configuration), Error::invalidConfiguration));
        EXPECT_FALSE(reclaimer->isRunning());
        EXPECT_FALSE(reclaimer->lastExecutionDate());
    }
    EXPECT_EQ(machine->reads, 0);
    // 1.0 is the upper end of the ratio and still allowed. That this run succeeds also shows that
    // the refusals above left no cooldown behind.
    auto ratioOne = small();
    ratioOne.reclaimableMemoryRatio = 1.0;
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(run(ratioOne)));
}

// These texts are compared word for word, so a change of wording has to be made here too.
TEST_F(RAMReclaimerTest, ErrorTexts) {
    EXPECT_EQ(localizedDescription(Error::alreadyRunning), "内存回收任务正在运行");
    EXPECT_EQ(localizedDescription(Error::coolingDown), "执行过于频繁，请稍后再试");
    EXPECT_EQ(localizedDescription(Error::cannotReadMemoryInfo), "无法读取系统内存信息");
    EXPECT_EQ(localizedDescription(Error::insufficientMemory), "当前没有足够的可回收内存");
    EXPECT_EQ(localizedDescription(Error::invalidConfiguration), "内存回收配置无效");
    EXPECT_EQ(localizedDescription(Error::allocationFailed), "无法申请用于触发回收的内存");
}

TEST(RAMReclaimerTarget, ShareOfReclaimableMemoryBoundedByMaximumAndCeiling) {
    Reclaimer::Configuration menu{5 * GiB, 0.8, 64 * MiB, 5.0, 1'000'000'000};
    const Stats stats{GiB, 2 * GiB, 0};
    // 2.4 GiB, truncated: 38 chunks of 64 MiB and a remainder of 26,843,545 bytes.
    const std::uint64_t target = Reclaimer::target(stats, menu, std::nullopt);
    EXPECT_EQ(target, 2576980377u);
    EXPECT_EQ(target - 38 * 64 * MiB, 26843545u);
    // The target is the least of three numbers: the share of 2.4 GiB, the configured maximum and
    // the ceiling, here 1 GiB. Without a ceiling the maximum of 512 MiB decides next. No
    // reclaimable memory gives 0 and not an error.
    EXPECT_EQ(Reclaimer::target(stats, menu, GiB), GiB);
    menu.maximumAllocation = GiB / 2;
    EXPECT_EQ(Reclaimer::target(stats, menu, std::nullopt), GiB / 2);
    EXPECT_EQ(Reclaimer::target({}, menu, std::nullopt), 0u);
}

TEST_F(RAMReclaimerTest, ReportsTheGainOfFreeMemory) {
    // Only free memory counts towards the gain: 150 - 100 = 50 MiB. The second number falls from
    // 50 MiB to 0 without changing the result.
    machine->answers = {Stats{100 * MiB, 50 * MiB, 0}, Stats{150 * MiB, 0, 0}};
    const double start = NSDate::now().timeIntervalSinceReferenceDate();
    auto result = run(small());
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(result));
    EXPECT_EQ(std::get<std::uint64_t>(result), 50 * MiB);
    EXPECT_EQ(machine->reads, 2);
    EXPECT_FALSE(reclaimer->isRunning());
    // Ended after the 0.8 s hold and the 1 s delay.
    ASSERT_TRUE(reclaimer->lastExecutionDate());
    const double end = reclaimer->lastExecutionDate()->timeIntervalSinceReferenceDate();
    // The clock moves in steps of 0.1 s and may overshoot, so the end has a lower bound and no
    // exact value. The small allowance absorbs floating-point rounding.
    EXPECT_GE(end - start, 1.8 - 1e-6);
    EXPECT_LE(end, NSDate::now().timeIntervalSinceReferenceDate());
}

TEST_F(RAMReclaimerTest, LessFreeMemoryAfterwardsGivesZero) {
    // 90 - 100 MiB would wrap to an enormous unsigned number, so a loss has to be reported as 0.
    machine->answers = {Stats{100 * MiB, 50 * MiB, 0}, Stats{90 * MiB, 0, 0}};
    auto result = run(small());
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(result));
    EXPECT_EQ(std::get<std::uint64_t>(result), 0u);
}

TEST_F(RAMReclaimerTest, ChunkSmallerThanAPageStillMapsTheTarget) {
    auto configuration = small();
    configuration.chunkSize = 1;
    // Two and a half pages, or 10240 bytes where a page has 4096. Neither the chunk nor the target
    // is a whole number of pages, while the system maps memory in whole pages.
    configuration.maximumAllocation = 5 * static_cast<std::uint64_t>(::getpagesize()) / 2;
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(run(configuration)));
}

TEST_F(RAMReclaimerTest, MeasurementFailuresAndTooLittleMemory) {
    const std::uint64_t page = static_cast<std::uint64_t>(::getpagesize());
    // The second case fails at the measurement after the memory was held, the first before it.
    // With 4096-byte pages the third has a target of 0.8 * 4096 = 3276 bytes, and the fourth is
    // cut to 4095 by the ceiling; both are less than one page.
    struct Case {
        std::deque<std::optional<Stats>> answers;
        std::optional<std::uint64_t> ceiling;
        Error expected;
    } cases[] = {
        {{std::nullopt}, std::nullopt, Error::cannotReadMemoryInfo},
        {{Stats{64 * MiB, 0, 0}, std::nullopt}, std::nullopt, Error::cannotReadMemoryInfo},
        {{Stats{page, 0, 0}}, std::nullopt, Error::insufficientMemory},  // 0.8 of a page
        {{Stats{64 * MiB, 0, 0}}, page - 1, Error::insufficientMemory},  // the kernel's or the group's limit
    };
    for (auto& c : cases) {
        // Each case needs a reclaimer of its own, as the failure before it has started a cooldown
        // that would refuse this one.
        auto fresh = std::make_shared<Reclaimer>([m = machine] { return m->next(); },
                                                 [m = machine] { return m->ceiling; });
        reclaimer = fresh;
        machine->answers = c.answers;
        machine->ceiling = c.ceiling;
        EXPECT_TRUE(failedWith(run(small()), c.expected));
        // A failure after the guards still starts the cooldown.
        EXPECT_TRUE(reclaimer->lastExecutionDate());
        EXPECT_FALSE(reclaimer->isRunning());
        EXPECT_TRUE(failedWith(reclaimer->reclaim(small()), Error::coolingDown));
    }
}

TEST_F(RAMReclaimerTest, CooldownCountsOnTheMonotonicClock) {
    machine->answers = {std::nullopt};  // quick failures, which start the cooldown all the same
    // With no first reading the reclaim ends before it holds memory or waits, so hardly any of the
    // five seconds of cooldown pass during the run.
    run(small());
    clock.advance(3);
    EXPECT_TRUE(failedWith(reclaimer->reclaim(small()), Error::coolingDown));
    // Setting the wall clock back does not hold the next reclaim off.
    clock.clock().stepWallTime(-3600);
    clock.advance(2);
    // 3 + 2 seconds have passed, so the cooldown is over although the wall clock is an hour
    // behind. The reading error proves that the call got past the guard.
    EXPECT_TRUE(failedWith(reclaimer->reclaim(small()), Error::cannotReadMemoryInfo));
}

TEST_F(RAMReclaimerTest, SecondCallWhileRunningIsRefused) {
    auto task = Task::detachedValue<Reclaimer::Result>(TaskPriority::userInitiated,
                                                       [r = reclaimer] { return r->reclaim(small()); });
    // The first holds its memory until the manual clock moves.
    for (int i = 0; i < 1000000 && machine->reads == 0; ++i) std::this_thread::yield();
    ASSERT_TRUE(reclaimer->isRunning());
    EXPECT_TRUE(failedWith(reclaimer->reclaim(small()), Error::alreadyRunning));
    // The refused second call must not disturb the first, which still ends with a byte count.
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(finish(task)));
}

TEST_F(RAMReclaimerTest, CancelledCallerStopsBetweenStages) {
    auto result = run(small(), /*cancelFirst=*/true);
    EXPECT_TRUE(std::holds_alternative<Reclaimer::CancellationError>(result));
    EXPECT_LE(machine->reads, 1);
    EXPECT_FALSE(reclaimer->isRunning());
    // A cancelled reclaim starts the cooldown as well, which is why the clock moves five seconds
    // before the next one.
    EXPECT_TRUE(reclaimer->lastExecutionDate());

    // Cancelled while the first stage holds its memory: seen at the delay.
    clock.advance(5);
    // Reset so that the loop below waits for the second reclaim's reading and is not satisfied by
    // an earlier one.
    machine->reads = 0;
    auto task = Task::detachedValue<Reclaimer::Result>(TaskPriority::userInitiated,
                                                       [r = reclaimer] { return r->reclaim(small()); });
    for (int i = 0; i < 1000000 && machine->reads == 0; ++i) std::this_thread::yield();
    task.cancel();
    EXPECT_TRUE(std::holds_alternative<Reclaimer::CancellationError>(finish(task)));
    // One reading means that the reclaim stopped before its second measurement.
    EXPECT_EQ(machine->reads, 1);
}

TEST(RAMReclaimerMachine, ReadsTheHostStatistics) {
    zrtest::ScopedMachine machine("desktop");
    auto statistics = Reclaimer::machineStatistics();
    ASSERT_TRUE(statistics);
    EXPECT_GT(statistics->free, 0u);
    EXPECT_EQ(statistics->purgeable, 0u);
    // Without meminfo there are no statistics, the same answer the fake machine gives with
    // nullopt.
    machine.remove("/proc/meminfo");
    EXPECT_FALSE(Reclaimer::machineStatistics());
}

}  // namespace
