/*
 * Tests how version texts are parsed, how versions compare, and how the running version is checked
 * against bounds. ScopedMacOSVersion emulates a running version for its scope; sameOrLater and
 * between follow it at once, whereas currentVersion keeps what it found first.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Foundation/NSProcessInfo.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrKit/OS.h"

namespace {

using zrtest::ScopedMacOSVersion;

// Turns the parsed version back into text so that the table below can compare plain strings; a
// text that does not parse stays nullopt.
std::optional<std::string> parsed(const char* text) {
    auto version = OS::parseVersion(text);
    if (!version) return std::nullopt;
    return OperatingSystemVersionDescription(*version);
}

TEST(OSVersion, ParsingKeepsTheNumericPiecesInOrder) {
    // The text is split at dots, pieces that are not whole integers are dropped, the first three
    // left are kept and missing ones become 0. So "13.beta.2" gives 13 and 2, hence 13.2.0, and
    // the twenty-digit piece is dropped because it overflows. With no number left there is no
    // version.
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {"14", "14.0.0"},
        {"15.1", "15.1.0"},
        {"13.beta.2", "13.2.0"},
        {"10.15.7.1", "10.15.7"},
        {"..12...4.", "12.4.0"},
        {"+12.-1", "12.-1.0"},
        {"1 2.3", "3.0.0"},
        {"12a.5", "5.0.0"},
        {"99999999999999999999.1", "1.0.0"},
        {"", std::nullopt},
        {"beta", std::nullopt},
        {"...", std::nullopt},
        {"+.-", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "'" << c.text << "'";
}

TEST(OSVersion, VersionsCompareFieldByField) {
    // d is later than a because 10 > 7 as numbers, although "12.10" sorts before "12.7" as text.
    OperatingSystemVersion a{12, 7, 1}, b{13, 0, 0}, c{12, 7, 1}, d{12, 10, 0};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= c);
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(d > a);
    EXPECT_TRUE(b >= d);
    EXPECT_FALSE(a > c);
    EXPECT_FALSE(b < a);
}

TEST(OSVersion, SameOrLaterAsksTheRunningVersion) {
    ScopedMacOSVersion version("14.2.1");
    EXPECT_TRUE(OS::sameOrLater("11"));
    EXPECT_TRUE(OS::sameOrLater("14.2.1"));
    EXPECT_FALSE(OS::sameOrLater("14.3"));
    // A bound that does not parse makes the answer false; it does not count as version 0.
    EXPECT_FALSE(OS::sameOrLater(""));
    EXPECT_FALSE(OS::sameOrLater("latest"));
}

TEST(OSVersion, BetweenIncludesTheLowerAndExcludesTheUpperBound) {
    {
        ScopedMacOSVersion version("12.7.1");
        EXPECT_TRUE(OS::between("12.0", "13.0"));
        EXPECT_TRUE(OS::between("12.7.1", "12.8"));
        EXPECT_FALSE(OS::between("12.0", "12.7.1"));
        EXPECT_FALSE(OS::between("12.8", "14"));
        EXPECT_FALSE(OS::between("x", "14"));
        EXPECT_FALSE(OS::between("12", ""));
    }
    ScopedMacOSVersion version("13.0.0");
    EXPECT_FALSE(OS::between("12.0", "13.0"));
}

TEST(OSVersion, StoredFactsComeFromTheEmulatedVersion) {
    // The facts are kept from their first use, which is this test's (the
    // platform's default version).
    auto running = NSProcessInfo::processInfo()->operatingSystemVersion();
    EXPECT_EQ(OS::currentVersion(), OperatingSystemVersionDescription(running));
    EXPECT_EQ(OS::is26OrLater(), running.majorVersion >= 26);
    ScopedMacOSVersion older("15.1");
    EXPECT_EQ(OS::currentVersion(), OperatingSystemVersionDescription(running));
}

}  // namespace
