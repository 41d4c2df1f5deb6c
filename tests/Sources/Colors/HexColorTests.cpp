/*
 * Checks colours read from hex text, the texts written back from colours, and two ways to derive a
 * colour: a fainter one, and one that picks light or dark by appearance. Reading trims white
 * space, drops one leading "#" and picks the layout by the number of characters, not bytes; only
 * then are the digits scanned, up to the first character that is not one. Hence a text of a valid
 * length may hold stray characters and still give a colour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "Colors/ColorVariants.h"
#include "Colors/HexColor.h"
#include "Sources/ZrKit/KitTestSupport.h"

namespace {

// An empty color marks a text that has to be refused.
struct ParseCase {
    const char* text;
    std::optional<CGColor> color;
};

void expectColor(const std::shared_ptr<NSColor>& got, const std::optional<CGColor>& want, const std::string& what) {
    if (!want) {
        EXPECT_EQ(got, nullptr) << what;
        return;
    }
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with its next case;
    // the null pointer is not followed.
    ASSERT_TRUE(got) << what;
    const CGColor c = got->CGColor();
    EXPECT_NEAR(c.red, want->red, 1e-9) << what;
    EXPECT_NEAR(c.green, want->green, 1e-9) << what;
    EXPECT_NEAR(c.blue, want->blue, 1e-9) << what;
    EXPECT_NEAR(c.alpha, want->alpha, 1e-9) << what;
}

TEST(HexColor, ParsesTheFourLengthsAndRefusesTheRest) {
    // Three and four digits are doubled, and alpha comes last: "#F0A8" reads as FF 00 AA 88, so
    // blue is 170 and alpha 136. "#12345G" passes as six characters, but scanning stops at the G;
    // the value 0x12345 fills the six places from the right and gives 01 23 45.
    const ParseCase cases[] = {
        {"#FFF", CGColor{1, 1, 1, 1}},
        {"FFF", CGColor{1, 1, 1, 1}},
        {"  #fff\n", CGColor{1, 1, 1, 1}},
        {"#F0A8", CGColor{1, 0, 170 / 255.0, 136 / 255.0}},
        {"#80FF0000", CGColor{0x80 / 255.0, 1, 0, 0}},
        {"#12345G", CGColor{0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1}},
        {"3478f6", CGColor{0x34 / 255.0, 0x78 / 255.0, 0xF6 / 255.0, 1}},
        {"0x1234", CGColor{0, 0x12 / 255.0, 0x34 / 255.0, 1}},  // six characters, read past the scanner's prefix
        {"##FFF", std::nullopt},
        {"#12345", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"\u00e9\u00e9\u00e9", std::nullopt},  // three characters, no digit
    };
    for (const auto& c : cases) {
        expectColor(zr::makeColor(std::string_view(c.text)), c.color, c.text);
        // For a refused text makeColor() returns null, while hex() returns black with alpha 0, so
        // its callers get a colour either way.
        expectColor(zr::hex(c.text), c.color ? c.color : std::optional<CGColor>(CGColor{0, 0, 0, 0}), c.text);
    }
}

TEST(HexColor, CountsUserPerceivedCharacters) {
    // "e" with a combining accent is one character (three bytes): four of
    // them are a four-character text, doubled to eight, of which the
    // scanner reads the first "e".
    expectColor(zr::makeColor("e\u0301e\u0301e\u0301e\u0301"), CGColor{0, 0, 0, 14 / 255.0}, "four accented");
    // The accent stops the scan after the first "e", so the value is 0x00000E and only blue, the
    // last pair, is set.
    expectColor(zr::makeColor("e\u0301FFFFF"), CGColor{0, 0, 14 / 255.0, 1}, "six characters");
    EXPECT_EQ(zr::makeColor("e\u0301FFFF"), nullptr);  // five characters
}

TEST(HexColor, TextsOut) {
    struct Case {
        CGColor color;
        const char* hex;
        const char* withAlpha;
        const char* withoutAlpha;
    };
    // Components are rounded: 0.5 * 255 = 127.5 becomes 80. hexString() leaves alpha out once it
    // rounds to FF, as 0.999 does (254.7), and not only when it is exactly 1.
    const Case cases[] = {
        {{1, 0, 0, 1}, "#FF0000", "#FF0000FF", "#FF0000"},
        {{1, 0, 0, 0.5}, "#FF000080", "#FF000080", "#FF0000"},
        {{0, 0.5, 1, 0.999}, "#0080FF", "#0080FFFF", "#0080FF"},
        {{0.2, 0.4, 0.6, 0}, "#33669900", "#33669900", "#336699"},
    };
    for (const auto& c : cases) {
        auto color = NSColor::colorWithRed(c.color.red, c.color.green, c.color.blue, c.color.alpha);
        EXPECT_EQ(zr::hexString(*color), c.hex);
        EXPECT_EQ(zr::hexStringWithAlpha(*color), c.withAlpha);
        EXPECT_EQ(zr::hexStringWithoutAlpha(*color), c.withoutAlpha);
    }
    // Components beyond 0...1 are not clamped.
    EXPECT_EQ(zr::hexStringWithoutAlpha(*NSColor::colorWithRed(2, 0, 0, 1)), "#1FE0000");
}

TEST(ColorVariants, AlphaMultipliesByTheClampedFactor) {
    auto color = NSColor::colorWithRed(0.1, 0.2, 0.3, 0.8);
    // The factor scales the colour's own alpha of 0.8, so 0.5 gives 0.4. A factor of 2.0 counts as
    // 1 and leaves 0.8; -1 and NaN count as 0.
    const struct {
        double factor, alpha;
    } cases[] = {{0.5, 0.4}, {2.0, 0.8}, {1.0, 0.8}, {-1, 0}, {0, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        auto faint = zr::alpha(*color, c.factor);
        EXPECT_NEAR(faint->alphaComponent(), c.alpha, 1e-12) << c.factor;
        EXPECT_NEAR(faint->redComponent(), 0.1, 1e-12);
    }
}

TEST(ColorVariants, LightAndDarkAreChosenAtEachResolution) {
    auto light = NSColor::colorWithRed(1, 1, 1, 1);
    auto dark = NSColor::colorWithRed(0, 0, 0, 1);
    auto both = zr::makeColor(light, dark);
    // Without a dark colour the light one serves dark appearances too.
    auto lightOnly = zr::makeColor(light, nullptr);
    ASSERT_TRUE(both->isDynamic());
    const struct {
        const NSAppearanceName* name;
        bool dark;
    } cases[] = {{&NSAppearanceNameAqua, false}, {&NSAppearanceNameDarkAqua, true},
                 {&NSAppearanceNameVibrantLight, false}, {&NSAppearanceNameVibrantDark, true}};
    for (const auto& c : cases) {
        auto appearance = NSAppearance::appearanceNamed(*c.name);
        EXPECT_EQ(both->resolvedColor(appearance)->CGColor(), (c.dark ? dark : light)->CGColor()) << *c.name;
        EXPECT_EQ(lightOnly->resolvedColor(appearance)->CGColor(), light->CGColor()) << *c.name;
        // Drawing under the appearance resolves the same way.
        appearance->performAsCurrentDrawingAppearance(
            [&] { EXPECT_EQ(both->CGColor(), (c.dark ? dark : light)->CGColor()) << *c.name; });
    }
}

TEST(ColorVariants, BeforeDynamicColoursTheLightColourIsFixed) {
    // With 10.14 as the system version makeColor() drops the dark colour, here blue, and returns
    // the light one as a plain colour.
    zrtest::ScopedMacOSVersion older("10.14");
    auto fixed = zr::makeColor(NSColor::colorWithRed(1, 0, 0, 1), NSColor::colorWithRed(0, 0, 1, 1));
    EXPECT_FALSE(fixed->isDynamic());
    EXPECT_EQ(fixed->CGColor(), (CGColor{1, 0, 0, 1}));
}

}  // namespace
