/*
 * Compares the colours and fonts returned by short factory functions with expected components,
 * weights and system counterparts. Tables of cases carry a name that goes into the failure
 * message, and a loop runs the same checks on each row. The last font checks go through the
 * fallback for a missing typeface, so they hold only on a machine without it.
 */
#include <gtest/gtest.h>

#include "ZrKit/KitColors.h"
#include "ZrKit/KitFonts.h"

namespace {

TEST(KitColors, ComponentsFromBytesLevelsAndNumbers) {
    // Byte channels are divided by 255, while alpha and the levels of WhiteColor are already
    // fractions. For example 0x336699 splits into 51, 102 and 153, giving 0.2, 0.4 and 0.6. The
    // bits above the lowest 24 are dropped and do not become alpha.
    const struct {
        const char* name;
        std::shared_ptr<NSColor> color;
        CGColor expected;
    } cases[] = {
        {"RGBA red", RGBA(255, 0, 0, 1), {1, 0, 0, 1}},
        {"RGBA translucent", RGBA(0, 51, 102, 0.25), {0, 0.2, 0.4, 0.25}},
        {"RGB", RGB(51), {0.2, 0.2, 0.2, 1}},
        {"Hex blue", Hex(0xFF), {0, 0, 1, 1}},
        {"Hex mixed", Hex(0x336699), {0.2, 0.4, 0.6, 1}},
        {"Hex high bits ignored", Hex(0x7F336699), {0.2, 0.4, 0.6, 1}},
        {"BlackColorAlpha", BlackColorAlpha(0.3), {0, 0, 0, 0.3}},
        {"WhiteColorAlpha", WhiteColorAlpha(0.3), {1, 1, 1, 0.3}},
        {"WhiteColor", WhiteColor(0.5, 0.6), {0.5, 0.5, 0.5, 0.6}},
    };
    for (const auto& c : cases) {
        const CGColor got = c.color->CGColor();
        // The bound allows for the last bits of a division in double, but not for a component kept
        // as float, where 0.2 is off by about 3e-9.
        EXPECT_NEAR(got.red, c.expected.red, 1e-12) << c.name;
        EXPECT_NEAR(got.green, c.expected.green, 1e-12) << c.name;
        EXPECT_NEAR(got.blue, c.expected.blue, 1e-12) << c.name;
        EXPECT_NEAR(got.alpha, c.expected.alpha, 1e-12) << c.name;
    }
    EXPECT_EQ(Hex(0xFF)->CGColor(), RGBA(0, 0, 255, 1)->CGColor());
}

TEST(KitColors, RandomComponentsNeverReachFullIntensity) {
    bool varied = false;
    const CGColor first = RandomColor()->CGColor();
    // 2000 colours give 6000 components. If 255 came up as often as other byte values, a run
    // without it would be next to impossible, so the strict upper bound below means something.
    for (int i = 0; i < 2000; ++i) {
        const CGColor c = RandomColor()->CGColor();
        for (double v : {c.red, c.green, c.blue}) {
            EXPECT_LT(v, 1.0);
            EXPECT_GE(v, 0.0);
            // A whole number of 255ths.
            EXPECT_NEAR(v * 255, std::round(v * 255), 1e-9);
        }
        EXPECT_EQ(c.alpha, 1);
        // A chance repeat of the first colour does no harm; `varied` stays false only if all 2000
        // match it.
        varied = varied || !(c == first);
    }
    EXPECT_TRUE(varied);
}

TEST(KitColors, StandardColoursAreMadeOnce) {
    // These two lines compare pointers, so both calls must return the same object; the lines after
    // them compare colour values.
    EXPECT_EQ(WhiteColor(), WhiteColor());
    EXPECT_EQ(ControlAccentColor(), ControlAccentColor());
    EXPECT_EQ(RedColor()->CGColor(), NSColor::redColor()->CGColor());
    EXPECT_EQ(ClearColor()->CGColor().alpha, 0);
    EXPECT_EQ(SystemBlueColor()->CGColor(), NSColor::systemBlueColor()->CGColor());
}

TEST(KitFonts, WeightsAndFacesWithTheirFallbacks) {
    const struct {
        const char* name;
        std::shared_ptr<NSFont> font;
        NSFontWeight weight;
    } cases[] = {
        {"UltraLight", UltraLightFont(12), NSFontWeightUltraLight},
        {"Thin", ThinFont(12), NSFontWeightThin},
        {"Light", LightFont(12), NSFontWeightLight},
        {"Regular", Font(12), NSFontWeightRegular},
        {"Medium", MediumFont(12), NSFontWeightMedium},
        {"Semibold", SemiboldFont(12), NSFontWeightSemibold},
        {"Bold", BoldFont(12), NSFontWeightBold},
        {"Heavy", HeavyFont(12), NSFontWeightHeavy},
        {"Black", BlackFont(12), NSFontWeightBlack},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.font->pointSize(), 12) << c.name;
        EXPECT_EQ(c.font->weight(), c.weight) << c.name;
        EXPECT_TRUE(c.font->isEqual(SystemFont(12, c.weight).get())) << c.name;
    }
    // This machine has no PingFang SC: each face falls back to the system
    // font of its weight at the same size.
    ASSERT_EQ(NSFont::fontWithName("PingFangSC-Medium", 14), nullptr);
    // Wrapping the size in PingFang selects the overload for that typeface, while a plain number
    // asks for the system font.
    EXPECT_TRUE(MediumFont(PingFang{14})->isEqual(MediumFont(14).get()));
    // The weights do not match by name here: the bold face falls back to semibold, not to
    // BoldFont.
    EXPECT_TRUE(BoldFont(PingFang{14})->isEqual(SemiboldFont(14).get()));
    EXPECT_TRUE(UltralightFont(PingFang{14})->isEqual(UltraLightFont(14).get()));
    EXPECT_TRUE(ThinFont(PingFang{14})->isEqual(ThinFont(14).get()));
    EXPECT_TRUE(LightFont(PingFang{14})->isEqual(LightFont(14).get()));
    EXPECT_TRUE(Font(PingFang{14})->isEqual(Font(14).get()));
}

}  // namespace
