/*
 * Checks the fan reader against made-up machine trees and then against the machine running the
 * tests. Creating a reader finds the fans and gives first values at once; later readings are taken
 * by update() and become visible through publish(), a pair that refresh() joins where a test has
 * no interest in the gap between them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/PlatformSettings.h"
#include "HardwareManager/Fan.h"
#include "Support/LogCapture.h"
#include "HardwareManager/SMC.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

void refresh(Fan& fan) {
    fan.update();
    fan.publish();
}

TEST(Fan, ReadsTheLaptopsFans) {
    ScopedMachine machine("laptop");
    LogCapture log;
    {
        auto fan = Fan::create();
        EXPECT_EQ(fan->count(), 2);
        EXPECT_EQ(fan->fans(), (std::vector<FanModel>{{0, 2100, 5600, 1200}, {1, 1900, 5000, 1000}}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"获取到风扇个数: 2"});
        machine.write("/sys/class/hwmon/hwmon0/fan1_input", "3333\n");
        fan->update();
        EXPECT_EQ(fan->fans()[0].speed, 2100);  // not yet published
        fan->publish();
        EXPECT_EQ(fan->fans()[0].speed, 3333);
        EXPECT_EQ(fan->fans()[0].maxSpeed, 5600);
        // An unreadable fan shows 0 for that refresh; the other keeps its value.
        machine.remove("/sys/class/hwmon/hwmon0/fan2_input");
        refresh(*fan);
        EXPECT_EQ(fan->fans()[0].speed, 3333);
        EXPECT_EQ(fan->fans()[1].speed, 0);
    }
    // Releasing the reader closed the shared connection.
    EXPECT_EQ(SMC::shared()->conn(), 0u);
}

TEST(Fan, WithoutAControllerThereAreNoFans) {
    ScopedMachine machine("desktop");
    LogCapture log;
    auto fan = Fan::create();
    EXPECT_EQ(fan->count(), 0);
    EXPECT_TRUE(fan->fans().empty());
    refresh(*fan);
    EXPECT_TRUE(fan->fans().empty());
    // Other lines may be logged first when no controller is found, so just the last one is
    // compared.
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "获取到风扇个数: 0");
}

TEST(Fan, SpeedsAreTruncated) {
    ScopedMachine machine("desktop");
    // The table supplies a count and two figures for the one fan, so the last field of the
    // expected model stays 0.
    machine.write("/smc.json", R"([
        {"key": "FNum", "type": "ui8 ", "bytes": "01"},
        {"key": "F0Ac", "type": "flt ", "bytes": "9a599a44"},
        {"key": "F0Mx", "type": "fpe2", "bytes": "5dc0"}])");
    const std::string table = machine.root() + "/smc.json";
    zrtest::ScopedEnv setting(kSMCKeyTableVariable, table.c_str());
    // The variable is set after the fixture was built, so the settings are read again before the
    // reader is created.
    PlatformSettings::reload();
    {
        auto fan = Fan::create();
        ASSERT_EQ(fan->count(), 1);
        EXPECT_EQ(fan->fans()[0], (FanModel{0, 1234, 6000, 0}));  // 1234.8
    }
}

TEST(Fan, ThisMachine) {
    auto fan = Fan::create();
    EXPECT_GE(fan->count(), 0);
    // Real hardware has no known figures, so consistency is checked instead.
    EXPECT_EQ(static_cast<std::int64_t>(fan->fans().size()), fan->count());
    refresh(*fan);
    for (const auto& f : fan->fans()) EXPECT_GE(f.speed, 0);
}

}  // namespace
