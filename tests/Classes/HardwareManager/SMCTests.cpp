/*
 * Tests the reading, decoding and writing of controller keys, the fan functions built on them and
 * the four-character codes that name keys and types. The fixture replaces the hardware with a JSON
 * table of keys, which the settings find through an environment variable, and opens the shared SMC
 * instance on it. Tests then go through that instance and read raw bytes back to check what a
 * write has stored. Decoding and code conversion need no connection and are tested on plain
 * values.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/PlatformSettings.h"
#include "ZrKit/FourCharCode.h"
#include "Support/LogCapture.h"
#include "HardwareManager/SMC.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

// A controller made of a key-table file, opened on the shared instance.
class SMCTest : public ::testing::Test {
protected:
    // The order matters: the table and the variable must be there before the settings are
    // reloaded, and the settings before the controller is opened. If opening fails, the test body
    // is skipped but TearDown still runs.
    void SetUp() override {
        machine_.emplace("desktop");
        table_ = machine_->root() + "/smc.json";
        // The integer and fixed-point types store the high byte first, "flt " the low byte first.
        // fpe2 counts in quarters: 5dc0 is 24000, so the maximum speed is 6000. #KEY has to equal
        // the number of entries, here nine.
        machine_->write("/smc.json", R"([
            {"key": "#KEY", "type": "ui32", "bytes": "00000009"},
            {"key": "FNum", "type": "ui8 ", "bytes": "02"},
            {"key": "F0Ac", "type": "flt ", "bytes": "0000fa44"},
            {"key": "F0Mx", "type": "fpe2", "bytes": "5dc0"},
            {"key": "F0Md", "type": "ui8 ", "bytes": "00"},
            {"key": "F0Tg", "type": "fpe2", "bytes": "1f40"},
            {"key": "F1Tg", "type": "flt ", "bytes": "00000000"},
            {"key": "F0ID", "type": "{fds", "bytes": "00010000204c6566742066616e20202000000000"},
            {"key": "FS! ", "type": "ui16", "bytes": "0000"}])");
        env_.emplace(kSMCKeyTableVariable, table_.c_str());
        PlatformSettings::reload();
        ASSERT_TRUE(smc().open());
    }
    void TearDown() override {
        // The shared instance outlives the test, so it is closed here. The variable goes before
        // the reload, or the settings would keep pointing to this test's table.
        EXPECT_TRUE(smc().close());
        env_.reset();
        PlatformSettings::reload();
    }

    static SMC& smc() { return *SMC::shared(); }
    // Returns the stored bytes as hex without decoding them, so a write is not checked with the
    // reader's own conversion. The buffer holds two digits and the closing zero.
    std::string raw(const std::string& key) {
        SMCValue value(key);
        EXPECT_EQ(smc().read(value), KERN_SUCCESS);
        std::string hex;
        char digits[3];
        for (std::uint32_t i = 0; i < value.dataSize && i < 32; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", value.bytes[i]);
            hex += digits;
        }
        return hex;
    }

    // Optional so that SetUp can create the machine and the variable, and TearDown can take the
    // variable away at a chosen moment.
    std::optional<ScopedMachine> machine_;
    std::string table_;
    std::optional<zrtest::ScopedEnv> env_;
};

TEST(FourCharCode, CodesAndTexts) {
    // The first character becomes the highest byte. A shorter text fills only the low bytes, so
    // "AB" is 0x4142.
    EXPECT_EQ(zr::fourCharCode("FNum"), 0x464E756Du);
    EXPECT_EQ(zr::fourCharCode("FS! "), 0x46532120u);
    EXPECT_EQ(zr::fourCharCode("AB"), 0x4142u);
    EXPECT_EQ(zr::fourCharCode("xFNum"), 0x464E756Du);  // the last four bytes
    EXPECT_EQ(zr::fourCharText(0x464E756D), "FNum");
    EXPECT_EQ(zr::fourCharText(0x7B666473), "{fds");
    // Byte 0xFF comes out as the two UTF-8 bytes C3 BF. The text contains zero bytes, so its
    // length of 5 has to be given, and the literal is split because "\xBFA" would read the A as a
    // further hex digit.
    EXPECT_EQ(zr::fourCharText(0x00FF4100), std::string("\0\xC3\xBF" "A\0", 5));
}

TEST(SMCFanMode, RawValues) {
    EXPECT_EQ(SMC::fanModeFromRawValue(0), SMC::FanMode::automatic);
    EXPECT_EQ(SMC::fanModeFromRawValue(1), SMC::FanMode::forced);
    EXPECT_EQ(SMC::fanModeFromRawValue(2), std::nullopt);
    EXPECT_EQ(SMC::fanModeFromRawValue(-1), std::nullopt);
}

TEST(SMCDecoding, ByType) {
    // The last hex digit of an sp type is its number of fraction bits: sp78 gives 0x1C80 / 256 =
    // 28.5 and sp5b gives 0x0800 / 2048 = 1. fpe2 has two such bits and drops the fraction, so a
    // raw 3 gives 0 and not 0.75.
    struct Case {
        const char* type;
        std::vector<std::uint8_t> bytes;
        std::optional<double> value;
        // Known types decode without a warning. An unknown type is read by its size: one byte or
        // an eight-byte double gives one warning, two zero bytes give two, and a size of three
        // gives two and no value.
        std::size_t warnings;
    } cases[] = {
        {"ui8 ", {2}, 2.0, 0},
        {"ui16", {0x07, 0xD0}, 2000.0, 0},
        {"ui32", {0x80, 0, 0, 1}, 2147483649.0, 0},
        {"fpe2", {0x1F, 0x40}, 2000.0, 0},
        {"fpe2", {0x00, 0x03}, 0.0, 0},
        {"sp78", {0x1C, 0x80}, 28.5, 0},
        // Fixed-point types are signed.
        {"sp78", {0xFF, 0x00}, -1.0, 0},
        {"sp5b", {0x08, 0x00}, 1.0, 0},
        {"sp5a", {0x04, 0x00}, 1.0, 0},
        {"sp1e", {0x40, 0x00}, 1.0, 0},
        {"spf0", {0x00, 0x2A}, 42.0, 0},
        {"flt ", {0x00, 0x00, 0xFA, 0x44}, 2000.0, 0},
        {"abcd", {0x41}, 65.0, 1},
        {"abcd", {0, 0}, 0.0, 2},
        {"abcd", {1, 2, 3}, std::nullopt, 2},
        {"abcd", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 1.0, 1},
    };
    for (const auto& c : cases) {
        SMCValue value("TEST");
        value.dataType = c.type;
        value.dataSize = static_cast<std::uint32_t>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), value.bytes.begin());
        std::vector<std::string> warnings;
        EXPECT_EQ(SMCDecode(value, &warnings), c.value) << c.type << " " << c.bytes.size();
        EXPECT_EQ(warnings.size(), c.warnings) << c.type;
    }
}

// What the platform's sensors encode, the reader decodes to the same
// temperature, within the range the type holds.
TEST(SMCTemperatures, ReadBackAsWritten) {
    ScopedMachine machine("laptop");
    const std::string sensor = "/sys/class/hwmon/hwmon1/temp1_input";
    // The expected degrees lie on steps of 1/256. 127.996 * 256 = 32766.98 becomes 32767, which
    // reads back as 127.99609375, so the value is rounded and not cut. Readings outside the range
    // stop at its ends instead of wrapping to the other sign.
    struct Case {
        const char* millidegrees;
        double degrees;
    } cases[] = {
        {"48250", 48.25},   {"0", 0.0},         {"-5000", -5.0},  {"127996", 127.99609375},
        {"130000", 127.99609375}, {"-128000", -128.0}, {"-200000", -128.0},
    };
    ASSERT_TRUE(SMC::shared()->open());
    for (const auto& c : cases) {
        // The sensor file changes while the connection stays open, so each getValue has to read it
        // afresh.
        machine.write(sensor, std::string(c.millidegrees) + "\n");
        EXPECT_EQ(SMC::shared()->getValue("TC0P"), c.degrees) << c.millidegrees;
    }
    EXPECT_TRUE(SMC::shared()->close());
}

TEST_F(SMCTest, ReadsKeys) {
    EXPECT_EQ(smc().getValue("FNum"), 2.0);
    EXPECT_EQ(smc().getValue("F0Ac"), 2000.0);
    EXPECT_EQ(smc().getFanCount(), 2);
    // The static fan functions work through the shared instance, so they depend on the open() in
    // SetUp.
    EXPECT_EQ(SMC::getFanSpeed(0), 2000);
    EXPECT_EQ(SMC::getFanMaxSpeed(0), 6000);
    SMCValue value("F0Tg");
    EXPECT_EQ(smc().read(value), KERN_SUCCESS);
    EXPECT_EQ(value.dataSize, 2u);
    EXPECT_EQ(value.dataType, "fpe2");
    EXPECT_EQ(value.bytes[0], 0x1F);
    // The stored name has spaces around it and zero bytes behind it; the result comes without
    // either.
    EXPECT_EQ(smc().getStringValue("F0ID"), "Left fan");
}

TEST_F(SMCTest, FailedReadsLogAndGiveNothing) {
    LogCapture log;
    EXPECT_EQ(smc().getValue("NONE"), std::nullopt);  // unknown: size 0
    EXPECT_EQ(smc().getValue("TOOLONG"), std::nullopt);
    EXPECT_EQ(smc().getStringValue("FNum"), std::nullopt);
    // This function returns a plain number, so a missing key gives 0, and only the log line tells
    // it from a real zero.
    EXPECT_EQ(SMC::getFanMinSpeed(0), 0);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "❌ Read(NONE) double value: nil");
    EXPECT_EQ(lines[1].rfind("❌ Error read(TOOLONG): ", 0), 0u) << lines[1];
    // The type name "ui8 " ends in a space, hence the two spaces before "for".
    EXPECT_EQ(lines[2], "❌ Unsupported data type ui8  for key: FNum");
    EXPECT_EQ(lines[3], "❌ Read(F0Mn) double value: nil");
}

TEST_F(SMCTest, ListsEveryKey) {
    // Sorted by character code and not in the order of the table: "#" comes before "F", digits
    // before letters.
    EXPECT_EQ(smc().getAllKeys(),
              (std::vector<std::string>{"#KEY", "F0Ac", "F0ID", "F0Md", "F0Mx", "F0Tg", "F1Tg", "FNum", "FS! "}));
}

TEST_F(SMCTest, WritesFixedPoint) {
    // 3000 * 4 = 12000, which is 0x2ee0.
    EXPECT_EQ(smc().write("F0Tg", std::int64_t{3000}), KERN_SUCCESS);
    EXPECT_EQ(raw("F0Tg"), "2ee0");
    // 16384 * 4 = 65536 no longer fits into 16 bits, so 16383 is the largest whole number. The
    // type has no sign, which rules out -1. Both are refused before anything is stored.
    EXPECT_EQ(smc().write("F0Tg", std::int64_t{16384}), kIOReturnBadArgument);
    EXPECT_EQ(smc().write("F0Tg", std::int64_t{-1}), kIOReturnBadArgument);
    EXPECT_EQ(raw("F0Tg"), "2ee0");
}

TEST_F(SMCTest, FanModesSetOrClearTheirBit) {
    struct Step {
        std::int64_t fan;
        SMC::FanMode mode;
        // Fan n owns bit n, so fan 1 alone is 0002 and both fans are 0003. Fan 2 does not exist
        // with a count of two, and its step must not set 0004.
        const char* mask;
    } steps[] = {
        {1, SMC::FanMode::forced, "0002"},    {1, SMC::FanMode::forced, "0002"},     // already forced: unchanged
        {0, SMC::FanMode::forced, "0003"},    {0, SMC::FanMode::automatic, "0002"},
        {0, SMC::FanMode::automatic, "0002"}, {1, SMC::FanMode::automatic, "0000"},
        {2, SMC::FanMode::forced, "0000"},
    };
    // The steps build on each other: every one starts from the mask that the step before has left.
    for (const auto& s : steps) {
        smc().setFanMode(s.fan, s.mode);
        EXPECT_EQ(raw("FS! "), s.mask) << s.fan;
    }
    // Fan 0 has a mode key of its own.
    smc().setFanMode(0, SMC::FanMode::forced);
    EXPECT_EQ(raw("F0Md"), "01");
}

TEST_F(SMCTest, FanSpeedsAreCheckedAndWrittenByType) {
    LogCapture log;
    // One above the maximum read from F0Mx. The speed 6000 itself is allowed and is stored as 6000
    // * 4 = 24000, or 5dc0.
    smc().setFanSpeed(0, 6001);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ New fan speed (6001) is more than maximum speed (6000)"});
    smc().setFanSpeed(0, 6000);
    EXPECT_EQ(raw("F0Tg"), "5dc0");
    // No maximum key: 4000 is the limit; a single-precision target.
    smc().setFanSpeed(1, 2000);
    EXPECT_EQ(raw("F1Tg"), "0000fa44");
    smc().resetFans();
    EXPECT_EQ(raw("FS! "), "0000");
}

TEST(SMCWithoutController, OpenFailsWithALogLine) {
    ScopedMachine machine("desktop");
    LogCapture log;
    // An instance of its own, so the failed open leaves the shared one alone.
    SMC smc;
    EXPECT_FALSE(smc.open());
    // Compared before the read below, which may add lines of its own.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ Error IOIteratorNext(): " + SMCErrorText(0)});
    EXPECT_EQ(smc.getValue("FNum"), std::nullopt);
    // Closing succeeds even though nothing was opened, so callers need not remember whether open()
    // worked.
    EXPECT_TRUE(smc.close());
}

}  // namespace
