/*
 * Checks the rules that turn disk, memory and battery readings into one verdict: a status, a
 * message and a suggested action. A table feeds plain values through HealthChecker::check(), with
 * cases placed on both sides of the limits and others where two rules apply and the earlier one
 * must win. The order seen here is disk, then memory, then battery. A last test passes real reader
 * objects that have not sampled anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "HardwareManager/HealthChecker.h"

namespace {

using Status = HealthChecker::Status;
using Action = HealthChecker::Action;
using Level = RAMPressureLevel;

// Disk sizes count in powers of ten and memory sizes in powers of two. The limits depend on this:
// 20 * GB is exactly 20,000,000,000 bytes, and with kGiB it would be about 7 % more.
constexpr std::uint64_t GB = 1'000'000'000;
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

struct HealthCase {
    const char* name;
    // Less than 20 GB or less than 5 % free is "almost full": 30 of 1000 GB is 3 %. Less than 10 %
    // is "low", as with 90 of 1000 GB, but an absolute limit counts there too, since 20 of 100 GB
    // is still low. 50 of 400 GB (12.5 %) passes. A total of 0 skips the disk rules.
    std::uint64_t free, total;
    // Critical pressure counts even when just 1 of 16 GiB is in use; warning on its own changes
    // nothing.
    Level level;
    // Use has to exceed 85 %: 850 of 1000 passes and 851 of 1000 is reported. 0 of 0 gives no
    // memory verdict.
    std::uint64_t used, ramTotal;
    // Percent signs are dropped wherever they stand, so "%7%9%" reads as 79, and a number below 80
    // is reported. One leading sign is accepted, so "-5%" counts as low. A text that doesn't read
    // as a whole number, such as " 70%", "+-7%" or one too large for the integer, skips the
    // battery rule.
    const char* health;
    // With 0 the battery rule is skipped, even for a health of "0%".
    std::int64_t design;
    Status status;
    const char* message;
    Action action;
};

// Ample disk, calm memory, a healthy battery: each case changes what it tests.
constexpr HealthCase kCases[] = {
    {"AllWell", 500 * GB, 1000 * GB, Level::normal, 4 * kGiB, 16 * kGiB, "95%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"UnderTwentyGB", 19 * GB, 100 * GB, Level::normal, 0, 16 * kGiB, "95%", 5000, Status::required,
     "Disk almost full", Action::smartScan},
    {"ExactlyTwentyGBIsOnlyLow", 20 * GB, 100 * GB, Level::normal, 0, 16 * kGiB, "95%", 5000, Status::suggested,
     "Low disk space", Action::smartScan},
    {"UnderFivePercent", 30 * GB, 1000 * GB, Level::normal, 0, 16 * kGiB, "95%", 5000, Status::required,
     "Disk almost full", Action::smartScan},
    {"UnderTenPercent", 90 * GB, 1000 * GB, Level::normal, 0, 16 * kGiB, "95%", 5000, Status::suggested,
     "Low disk space", Action::smartScan},
    {"FiftyOfFourHundredIsNoDiskRule", 50 * GB, 400 * GB, Level::normal, 0, 16 * kGiB, "95%", 5000,
     Status::normal, "Your Mac is in good shape", Action::none},
    {"NoVolumeSkipsDiskRules", 0, 0, Level::normal, 0, 16 * kGiB, "95%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"FullDiskHidesCriticalPressure", 1 * GB, 1000 * GB, Level::critical, 0, 16 * kGiB, "95%", 5000,
     Status::required, "Disk almost full", Action::smartScan},
    {"CriticalPressureWithLowUsage", 500 * GB, 1000 * GB, Level::critical, 1 * kGiB, 16 * kGiB, "95%", 5000,
     Status::required, "High memory pressure", Action::releaseMemory},
    {"WarningPressureIsNoRule", 500 * GB, 1000 * GB, Level::warning, 1 * kGiB, 16 * kGiB, "95%", 5000,
     Status::normal, "Your Mac is in good shape", Action::none},
    {"ExactlyEightyFivePercentUsed", 500 * GB, 1000 * GB, Level::normal, 850, 1000, "95%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"EightyFivePointOnePercentUsed", 500 * GB, 1000 * GB, Level::normal, 851, 1000, "95%", 5000,
     Status::suggested, "High memory usage", Action::releaseMemory},
    {"NoMemoryTotalAndNoUse", 500 * GB, 1000 * GB, Level::normal, 0, 0, "95%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"HighUsageBeforeBattery", 500 * GB, 1000 * GB, Level::normal, 900, 1000, "50%", 5000, Status::suggested,
     "High memory usage", Action::releaseMemory},
    {"BatteryAt79", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "79%", 5000, Status::suggested,
     "Reduced battery health", Action::checkBattery},
    {"BatteryAt80", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "80%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"BatteryPlusSign", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "+79%", 5000, Status::suggested,
     "Reduced battery health", Action::checkBattery},
    {"BatteryNegative", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "-5%", 5000, Status::suggested,
     "Reduced battery health", Action::checkBattery},
    {"BatteryPercentSignsAnywhere", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "%7%9%", 5000,
     Status::suggested, "Reduced battery health", Action::checkBattery},
    {"BatteryEmptyText", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"BatteryNotANumber", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "N/A", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"BatteryBlankBeforeNumber", 500 * GB, 1000 * GB, Level::normal, 1, 1000, " 70%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"BatterySignsOnly", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "+-7%", 5000, Status::normal,
     "Your Mac is in good shape", Action::none},
    {"BatteryOverflow", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "-99999999999999999999%", 5000,
     Status::normal, "Your Mac is in good shape", Action::none},
    {"NoBatteryDesignCapacity", 500 * GB, 1000 * GB, Level::normal, 1, 1000, "0%", 0, Status::normal,
     "Your Mac is in good shape", Action::none},
};

class HealthCheckerTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthCheckerTest, FirstMatchingRuleDecides) {
    const HealthCase& c = GetParam();
    // The readings are filled in by position, so this order has to follow the fields of Readings.
    // The two pairs of free/total and used/total have the same integer type, and swapping them
    // would still compile.
    auto result =
        HealthChecker::check(HealthChecker::Readings{c.free, c.total, c.level, c.used, c.ramTotal, c.health, c.design});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.action, c.action);
}

// The case's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, HealthCheckerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HealthCheckerTitles, NoneAndSmartScanShareTheirTitle) {
    // Action::none has a title of its own accord, so a caller can label its button without
    // treating a healthy machine separately.
    EXPECT_EQ(HealthChecker::title(Action::none), "Run Smart Scan");
    EXPECT_EQ(HealthChecker::title(Action::smartScan), "Run Smart Scan");
    EXPECT_EQ(HealthChecker::title(Action::releaseMemory), "Free Up Memory");
    EXPECT_EQ(HealthChecker::title(Action::checkBattery), "View Battery Health");
}

TEST(HealthCheckerReaders, FreshReadersGiveNoVerdictButGoodShape) {
    // Nothing sampled yet: no volume total, no memory use, no battery.
    auto disk = std::make_shared<Disk>("/nonexistent-volume");
    auto ram = RAM::create();
    auto battery = Battery::create();
    // This overload takes the readers themselves. The disk has not been published, so its total is
    // still 0 and the disk rules are skipped, just as in the table's case without a volume.
    auto result = HealthChecker::check(*disk, *ram, *battery);
    EXPECT_EQ(result.status, Status::normal);
    EXPECT_EQ(result.action, Action::none);
}

}  // namespace
