/*
 * Runs the battery reader against fixture machines and a fake system_profiler. A reading goes in
 * two steps: update() stages new records and starts the profiler, and publish() makes the staged
 * records visible and derives a first health from the capacities. The profiler's answer arrives
 * later through the main run loop and may replace that health, so tests wait for it before they
 * end or look at the final text. Failed readings leave the earlier records in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/PlatformSettings.h"
#include "HardwareManager/Battery.h"
#include "Support/LogCapture.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

// A fake system_profiler in a tools folder of its own: it prints the file
// "report" beside it, writes "error" to standard error, counts its runs in
// "runs" and, while "hold" exists, waits (a bounded while).
class FakeProfiler {
public:
    // The settings are reloaded after the variable points at the new folder; reloading earlier
    // would leave the old tools folder in use.
    FakeProfiler() {
        env_.emplace(kPlatformToolsVariable, tools_.path().c_str());
        // The run is recorded before the wait, so a held run is already counted. The wait ends by
        // itself after 1000 sleeps of 0.01 seconds, about ten seconds, should a test never release
        // it. The closing exit 0 keeps a missing report from turning into a failed exit status.
        zrtest::writeFile(tools_ / "system_profiler",
                          "#!/bin/sh\n"
                          "here=$(dirname \"$0\")\n"
                          "echo run >> \"$here/runs\"\n"
                          "n=0; while [ -e \"$here/hold\" ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done\n"
                          "[ -e \"$here/error\" ] && cat \"$here/error\" >&2\n"
                          "[ -e \"$here/report\" ] && cat \"$here/report\"\n"
                          "exit 0\n",
                          0755);
        PlatformSettings::reload();
    }
    ~FakeProfiler() {
        // The variable is put back by hand because members are destroyed only after this body,
        // which would be too late for the reload below.
        env_.reset();
        PlatformSettings::reload();
    }
    void report(const std::string& text) { zrtest::writeFile(tools_ / "report", text); }
    void error(const std::string& text) { zrtest::writeFile(tools_ / "error", text); }
    void hold() { zrtest::writeFile(tools_ / "hold", ""); }
    void release() { std::remove((tools_ / "hold").c_str()); }
    std::size_t runs() const {
        const std::string text = zrtest::readFile(tools_ / "runs");
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

private:
    // Declared before env_ and so destroyed after it: the folder still exists for as long as the
    // variable names it.
    zrtest::TempDir tools_;
    std::optional<zrtest::ScopedEnv> env_;
};

// Serves the main queue until the profiler's answer has been handled.
void settle(const Battery& battery) {
    // The number of rounds is bounded, so a profiler that never finishes fails the expectation
    // below instead of hanging the test.
    for (int i = 0; i < 1000 && battery.isProfilerRunning(); ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    EXPECT_FALSE(battery.isProfilerRunning());
}

// The order matters: publish() shows what update() has staged, so swapping the two would show the
// previous reading.
void refresh(const std::shared_ptr<Battery>& battery) {
    battery->update();
    battery->publish();
}

TEST(Battery, ReadsTheLaptopOnMains) {
    ScopedMachine machine("laptop");
    FakeProfiler profiler;
    auto battery = Battery::create();
    // Before the first publication the health is empty, and the record still has its initial
    // maximum of 100.
    EXPECT_EQ(battery->health(), "");
    EXPECT_EQ(battery->powerSourceInfo()->maxCapacity, 100);
    refresh(battery);
    const auto& p = *battery->powerSourceInfo();
    EXPECT_TRUE(p.isCharging);
    EXPECT_FALSE(p.isCharged);
    EXPECT_EQ(p.currentCapacity, 64);
    EXPECT_EQ(p.maxCapacity, 100);
    // The initial value is 1000, but this record was built from a reading without the key, so it
    // holds 0.
    EXPECT_EQ(p.designCycleCount, 0);
    EXPECT_EQ(p.powerSourceState, "AC Power");
    EXPECT_EQ(p.timeToFullCharge, 60);
    EXPECT_EQ(p.timeToEmpty, std::nullopt);
    EXPECT_EQ(p.name, "InternalBattery-0");
    EXPECT_EQ(p.type, "InternalBattery");
    EXPECT_EQ(p.transportType, "Internal");
    EXPECT_EQ(p.batteryHealth, "Good");
    EXPECT_EQ(p.hardwareSerialNumber, "SN1234");
    EXPECT_EQ(p.current, 1500);
    EXPECT_TRUE(p.isPresent);
    const auto& s = *battery->serviceInfo();
    EXPECT_EQ(s.designCapacity, 5000);
    EXPECT_EQ(s.appleRawMaxCapacity, 4500);
    EXPECT_EQ(s.appleRawCurrentCapacity, 3200);
    EXPECT_EQ(s.cycleCount, 123);
    EXPECT_EQ(s.temperature, 3120);
    EXPECT_EQ(s.virtualTemperature, 0);
    EXPECT_EQ(s.voltage, 12600);
    EXPECT_EQ(s.amperage, 1500);
    EXPECT_TRUE(s.isCharging);
    EXPECT_TRUE(s.externalConnected);
    EXPECT_TRUE(s.batteryInstalled);
    EXPECT_EQ(s.serial, "SN1234");
    // 4500 of 5000 is 90 percent, worked out from the capacities on publishing, without waiting
    // for the profiler.
    EXPECT_EQ(battery->health(), "90%");
    settle(*battery);
    EXPECT_EQ(battery->health(), "90%");  // the profiler printed nothing
}

TEST(Battery, ReadsTheLaptopOnBattery) {
    ScopedMachine machine({"laptop", "laptop-on-battery"});
    FakeProfiler profiler;
    auto battery = Battery::create();
    refresh(battery);
    const auto& p = *battery->powerSourceInfo();
    EXPECT_FALSE(p.isCharging);
    EXPECT_EQ(p.currentCapacity, 63);
    EXPECT_EQ(p.powerSourceState, "Battery Power");
    EXPECT_EQ(p.timeToEmpty, 105);
    // The sign gives the direction: negative while discharging, where the same laptop on mains
    // shows 1500.
    EXPECT_EQ(p.current, -1800);
    EXPECT_FALSE(battery->serviceInfo()->externalConnected);
    EXPECT_EQ(battery->serviceInfo()->appleRawCurrentCapacity, 3150);
    settle(*battery);
}

TEST(Battery, WithoutABatteryTheRecordsKeepTheirInitialValues) {
    ScopedMachine machine("desktop");
    FakeProfiler profiler;
    auto battery = Battery::create();
    const auto initialPower = battery->powerSourceInfo();
    const auto initialService = battery->serviceInfo();
    // Capturing starts just before the refresh and is read before settling, so the list holds the
    // two failed readings, one line for each.
    LogCapture log;
    refresh(battery);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"获取电池基本信息 失败", "创建电池句柄 失败: 0"}));
    // Pointers are compared here, which shows that no new record was put in place, even one with
    // equal values.
    EXPECT_EQ(battery->powerSourceInfo(), initialPower);
    EXPECT_EQ(battery->serviceInfo(), initialService);
    EXPECT_EQ(battery->serviceInfo()->designCapacity, 0);
    EXPECT_TRUE(battery->serviceInfo()->builtIn);
    // The initial record has a design capacity of 0, which gives "0%" instead of a division by
    // zero.
    EXPECT_EQ(battery->health(), "0%");
    settle(*battery);
}

TEST(Battery, AFailedReadingKeepsThePreviousRecords) {
    ScopedMachine machine("laptop");
    FakeProfiler profiler;
    auto battery = Battery::create();
    refresh(battery);
    // The first answer is handled before the battery is removed, so a late one cannot affect the
    // second half of the test.
    settle(*battery);
    const auto power = battery->powerSourceInfo();
    const auto service = battery->serviceInfo();
    machine.remove("/sys/class/power_supply/BAT0");
    LogCapture log;
    refresh(battery);
    settle(*battery);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(battery->powerSourceInfo(), power);
    EXPECT_EQ(battery->serviceInfo(), service);
    EXPECT_EQ(battery->health(), "90%");
}

// Publishing hands over the staged object itself, not a rebuilt one, so a caller may look at the
// staged record early and find the same one published later. After a failed reading the staged
// record stays the last good one.
TEST(Battery, TheStagedPowerSourceRecordIsWhatPublishingLeaves) {
    ScopedMachine machine("laptop");
    FakeProfiler profiler;
    auto battery = Battery::create();
    EXPECT_EQ(battery->stagedPowerSourceInfo(), battery->powerSourceInfo());
    battery->update();
    const auto staged = battery->stagedPowerSourceInfo();
    ASSERT_TRUE(staged);
    EXPECT_NE(staged, battery->powerSourceInfo());  // not published yet
    EXPECT_EQ(staged->currentCapacity, 64);
    battery->publish();
    EXPECT_EQ(battery->powerSourceInfo(), staged);
    settle(*battery);

    machine.remove("/sys/class/power_supply/BAT0");
    LogCapture log;
    battery->update();
    EXPECT_EQ(battery->stagedPowerSourceInfo(), staged);  // the reading failed
    battery->publish();
    EXPECT_EQ(battery->powerSourceInfo(), staged);
    settle(*battery);
}

// The fraction is cut off, not rounded: 4999 of 5000 is 99.98 percent and gives "99%". A design
// capacity of zero or less gives "0%", and values above one hundred are not capped, so 5600 of
// 5000 gives "112%".
TEST(Battery, CapacityHealthIsTruncatedSinglePrecision) {
    struct Case {
        std::int64_t max, design;
        const char* text;
    } cases[] = {{4500, 5000, "90%"}, {4999, 5000, "99%"}, {4500, 0, "0%"}, {4500, -1, "0%"}, {5600, 5000, "112%"}};
    for (const auto& c : cases) EXPECT_EQ(Battery::capacityHealth(c.max, c.design), c.text) << c.max << "/" << c.design;
}

TEST(Battery, TheCapacityHealthIsAppliedOnce) {
    ScopedMachine machine("laptop");
    FakeProfiler profiler;
    auto battery = Battery::create();
    refresh(battery);
    settle(*battery);
    // The file's 4000000 is read as 4000, which would be 80 percent of 5000. The record follows
    // the change, but the health is already set and stays at 90.
    machine.write("/sys/class/power_supply/BAT0/charge_full", "4000000\n");
    refresh(battery);
    settle(*battery);
    EXPECT_EQ(battery->serviceInfo()->appleRawMaxCapacity, 4000);
    EXPECT_EQ(battery->health(), "90%");
}

// Digits must come directly before a percent sign. Leading blanks and further lines are accepted,
// while a bare number, a bare sign or a shell's error message is not.
TEST(Battery, HealthTexts) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"95%", true},  {" 95%", true},  {"95%\n96%", true},     {"100%", true},
                 {"%", false},   {"95", false},   {"abc%", false},        {"bash: system_profiler: not found", false}};
    for (const auto& c : cases) EXPECT_EQ(Battery::isHealthText(c.text), c.accepted) << c.text;
}

// Several matching lines are kept together, joined by a line break. A report without a matching
// line leaves the health to the capacities, which give 90.
TEST(Battery, TheProfilersAnswerReplacesTheHealth) {
    struct Case {
        std::string report;
        std::string error;
        std::string health;
    } cases[] = {
        {"      Maximum Capacity: 95%\n", "", "95%"},
        {"      Maximum Capacity: 95%\n      Maximum Capacity: 96%\n", "", "95%\n96%"},
        {"      Maximum Capacity: 90%\n", "", "90%"},
        {"      Cycle Count: 5\n", "", "90%"},
        // Nothing matched: the runner hands back the error stream, which
        // holds no percentage and never becomes the health.
        {"", "system_profiler: cannot read the power report", "90%"},
    };
    for (const auto& c : cases) {
        ScopedMachine machine("laptop");
        FakeProfiler profiler;
        profiler.report(c.report);
        if (!c.error.empty()) profiler.error(c.error);
        auto battery = Battery::create();
        battery->update();
        // Settling before publishing has the answer handled first, so the capacity health must
        // fill in only where the health is still empty.
        settle(*battery);
        battery->publish();
        // The answer may come before the first publication; the capacity
        // health then finds the health taken.
        EXPECT_EQ(battery->health(), c.health) << c.report;
        EXPECT_EQ(profiler.runs(), 1u);
    }
}

TEST(Battery, OneProfilerRunAtATime) {
    ScopedMachine machine("laptop");
    FakeProfiler profiler;
    profiler.report("      Maximum Capacity: 88%\n");
    // The hold keeps the first run alive through all three refreshes. The later two neither start
    // a second run nor queue one, as the count is still 1 after the release.
    profiler.hold();
    auto battery = Battery::create();
    refresh(battery);
    refresh(battery);
    refresh(battery);
    EXPECT_TRUE(battery->isProfilerRunning());
    profiler.release();
    settle(*battery);
    EXPECT_EQ(profiler.runs(), 1u);
    EXPECT_EQ(battery->health(), "88%");
    // Once the earlier run has been handled, a refresh starts a new one, so a stuck running flag
    // would show up here.
    refresh(battery);
    settle(*battery);
    EXPECT_EQ(profiler.runs(), 2u);
}

// This reads the real machine, so only ranges are checked. A machine without a battery passes too,
// since "0%" is an accepted health text.
TEST(Battery, ThisMachine) {
    auto battery = Battery::create();
    refresh(battery);
    settle(*battery);
    ASSERT_FALSE(battery->health().empty());
    EXPECT_TRUE(Battery::isHealthText(battery->health()));
    EXPECT_GE(battery->powerSourceInfo()->currentCapacity, 0);
    EXPECT_LE(battery->powerSourceInfo()->currentCapacity, 100);
}

}  // namespace
