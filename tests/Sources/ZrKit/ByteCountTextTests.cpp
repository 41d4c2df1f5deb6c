/*
 * Checks the texts for byte sizes and for shortened counts. The size tests run the same amounts
 * through the file, memory, disk and network functions, which differ in their unit steps and in
 * the options they accept. The count tests pretend to run on a given macOS version, because the
 * short form is made differently from version 12 on. The last test takes the language from the
 * application, for which it replaces the process's main bundle and user defaults and then resets
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "KitTestSupport.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "ZrKit/ByteCountText.h"

namespace {

constexpr auto kAll = NSByteCountFormatterUseAll;
// Plain bytes are left out, so amounts below a kilobyte have to be expressed in KB.
constexpr auto kKMG = NSByteCountFormatterUseKB | NSByteCountFormatterUseMB | NSByteCountFormatterUseGB;

// File and disk sizes step by 1,000 and memory by 1,024, so 1,000 bytes are 1 KB for the first two
// and still 1,000 bytes for the third. 1,500,000 divided by 1,048,576 is about 1.43, hence 1.4 MB,
// and 17,179,869,184 is exactly 16 times 2^30.
TEST(ByteCountText, SizesAtTheUnitBoundaries) {
    struct Case {
        std::int64_t bytes;
        const char* file;
        const char* memory;
        const char* disk;
    };
    const Case cases[] = {
        {0, "Zero KB", "Zero KB", "Zero KB"},
        {1, "1 byte", "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes", "999 bytes"},
        {1000, "1 KB", "1,000 bytes", "1 KB"},
        {1023, "1 KB", "1,023 bytes", "1 KB"},
        {1024, "1 KB", "1 KB", "1 KB"},
        {1'500'000, "1.5 MB", "1.4 MB", "1.5 MB"},
        {17'179'869'184, "17.18 GB", "16 GB", "17.18 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zr::fileSizeString(c.bytes, kAll), c.file) << c.bytes;
        EXPECT_EQ(zr::memorySizeString(c.bytes, kAll), c.memory) << c.bytes;
        EXPECT_EQ(zr::diskSizeString(c.bytes, kAll), c.disk) << c.bytes;
    }
}

// Unsigned values above the signed 64-bit maximum are capped there and do not wrap to negative
// sizes. 2^63, just one too large, already reads the same as the maximum.
TEST(ByteCountText, AnyIntegerTypeAndTheSigned64BitClamp) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(zr::fileSizeString(std::numeric_limits<std::uint64_t>::max(), kAll), zr::fileSizeString(max, kAll));
    EXPECT_EQ(zr::fileSizeString(std::numeric_limits<std::uint64_t>::max(), kAll), "9.22 EB");
    EXPECT_EQ(zr::memorySizeString(std::uint64_t{1} << 63, kAll), zr::memorySizeString(max, kAll));
    EXPECT_EQ(zr::fileSizeString(std::uint8_t{255}, kAll), "255 bytes");
    EXPECT_EQ(zr::fileSizeString(std::int16_t{-1000}, kAll), "-1 KB");
    // The minimum is -2^63, which is exactly -8 times 2^60. Its magnitude does not fit in the
    // signed type, so simply negating it would overflow.
    EXPECT_EQ(zr::memorySizeString(std::numeric_limits<std::int64_t>::min(), kAll), "-8 EB");
}

// Hiding the space also affects the spelled-out zero, giving "ZeroKB", and the suffix follows the
// unit directly. With gigabytes as the largest unit allowed, 12,345,678,901,234 bytes stay at
// 12,345.68GB and do not become terabytes.
TEST(ByteCountText, NetworkAndDiskTextsHideSpacesAndAppendTheSuffix) {
    struct Case {
        std::int64_t bytes;
        NSByteCountFormatterUnits units;
        bool hideSpace;
        // No suffix and an empty one give the same text.
        std::optional<std::string> suffix;
        const char* text;
    };
    const Case cases[] = {
        {1'500'000, kAll, true, "/s", "1.5MB/s"},
        {1'500'000, kAll, false, std::nullopt, "1.5 MB"},
        {1'500'000, kAll, false, "/s", "1.5 MB/s"},
        {1'500'000, kAll, true, std::nullopt, "1.5MB"},
        {0, kKMG, true, "/s", "ZeroKB/s"},
        {512, kKMG, true, "/s", "1KB/s"},
        {999, kKMG, true, "/s", "1KB/s"},
        {2'000, kKMG, true, "/s", "2KB/s"},
        {12'345'678'901'234, kKMG, true, "/s", "12,345.68GB/s"},
        {1'000'000'000, kAll, false, "", "1 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zr::networkSpeedString(c.bytes, c.units, c.hideSpace, c.suffix), c.text) << c.bytes;
        EXPECT_EQ(zr::diskSizeString(c.bytes, c.units, c.hideSpace, c.suffix), c.text) << c.bytes;
    }
}

// Without a byte unit, 1 byte rounds to "0 KB" while a real zero reads "Zero KB", and 999 rounds
// up to "1 KB". Megabytes show one decimal and gigabytes two.
TEST(ByteCountText, DiskAndNetworkTextsWithKilobytesToGigabytes) {
    struct Case {
        std::int64_t bytes;
        const char* disk;
        const char* network;
    };
    const Case cases[] = {
        {0, "Zero KB", "Zero KB"},
        {1, "0 KB", "0 KB"},
        {999, "1 KB", "1 KB"},
        {1000, "1 KB", "1 KB"},
        {1023, "1 KB", "1 KB"},
        {1024, "1 KB", "1 KB"},
        {1'234'567, "1.2 MB", "1.2 MB"},
        {98'765'432'100, "98.77 GB", "98.77 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zr::diskSizeString(c.bytes, kKMG), c.disk) << c.bytes;
        EXPECT_EQ(zr::networkSpeedString(c.bytes, kKMG), c.network) << c.bytes;
    }
}

struct CountCase {
    std::int64_t value;
    // Hyphens and underscores are both accepted between the parts of the name.
    const char* locale;
    const char* text;
};

TEST(ByteCountText, CompactCountsBeforeMacOS12) {
    zrtest::ScopedMacOSVersion older("11.7");
    const CountCase cases[] = {
        {0, "en", "0"},
        {999, "en", "999"},
        {1'000, "en", "1K"},
        {1'234, "en_US", "1.2K"},
        {-12'345, "en", "-12.3K"},
        {999'999, "en", "1,000K"},
        {1'234'567, "en", "1.2M"},
        {-1'500'000'000, "en", "-1.5B"},
        {1'234, "", "1.2K"},  // no language code: the non-Chinese rule
        {1'234, "de", "1,2K"},
        {9'999, "zh-Hans", "9,999"},
        {12'345, "zh-Hans", "1.2万"},
        {-12'345, "zh_CN", "-1.2万"},
        {123'456'789, "zh-Hant", "1.2亿"},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::countString(c.value, c.locale), c.text) << c.value << " " << c.locale;
    // Counts are not capped as byte sizes are. The full unsigned value divided by a thousand
    // million gives 18,446,744,073.7.
    EXPECT_EQ(zr::countString(std::numeric_limits<std::uint64_t>::max(), std::string("en")), "18,446,744,073.7B");
    EXPECT_EQ(zr::countString(std::uint8_t{200}, std::string("en")), "200");
}

// The expected texts equal those of the older rule for the same values, so callers see no change
// across the version boundary here.
TEST(ByteCountText, CompactCountsFromMacOS12OnUseTheCompactNameStyle) {
    zrtest::ScopedMacOSVersion newer("12.0");
    const CountCase cases[] = {
        {999, "en", "999"},
        {1'234, "en", "1.2K"},
        {1'234'567, "en", "1.2M"},
        {12'345, "zh-Hans", "1.2万"},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::countString(c.value, c.locale), c.text) << c.value << " " << c.locale;
}

// Without a locale, the preferred language is matched against what the bundle offers. Traditional
// Chinese does not settle for the simplified localisation but falls back to English, so 12,345
// becomes "12.3K".
TEST(ByteCountText, CountWithoutLocaleUsesTheApplicationLanguage) {
    zrtest::ScopedMacOSVersion older("11.0");
    zrtest::TempDir dir;
    zrtest::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    // An application localised into English and Simplified Chinese.
    const std::string app = dir / "Counter.app";
    // The folder name declares the language, so an empty strings file is enough to create each
    // localisation.
    for (const char* language : {"en", "zh-Hans"})
        ASSERT_TRUE(zrtest::writeFile(app + "/Contents/Resources/" + language + ".lproj/Localizable.strings", ""));
    NSBundle::setMainBundlePath(app);
    NSUserDefaults::resetStandardUserDefaults();
    const struct {
        const char* language;
        const char* text;
    } cases[] = {{"zh-Hans", "1.2万"}, {"en", "12.3K"}, {"zh-Hant-TW", "12.3K"}};  // no Traditional localisation
    for (const auto& c : cases) {
        // The preference changes between calls, so countString has to look up the language each
        // time and cannot keep the first answer.
        NSUserDefaults::standardUserDefaults()->setObject(Any(AnyArray{Any(std::string(c.language))}), "AppleLanguages");
        EXPECT_EQ(zr::countString(12'345), c.text) << c.language;
    }
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::setMainBundlePath(std::nullopt);
}

}  // namespace
