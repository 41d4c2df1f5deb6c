/*
 * Checks how appearances choose among names and how dynamic colours turn into concrete ones. A
 * dynamic colour holds a block that is asked again at each resolution with the appearance then in
 * force: the current drawing appearance inside performAsCurrentDrawingAppearance, otherwise the
 * application's. The tests therefore resolve the same colour object under several appearances and
 * compare the components.
 */
#include <gtest/gtest.h>

#include "AppKit/NSColor.h"

namespace {

std::shared_ptr<NSAppearance> named(const NSAppearanceName& n) { return NSAppearance::appearanceNamed(n); }

TEST(NSAppearance, BestMatchPrefersItsOwnNameThenItsFamily) {
    const std::vector<NSAppearanceName> darkNames{NSAppearanceNameDarkAqua, NSAppearanceNameVibrantDark};
    const std::vector<NSAppearanceName> both{NSAppearanceNameAqua, NSAppearanceNameDarkAqua};
    struct Case {
        NSAppearanceName appearance;
        // darkMatch is the answer when only dark names are offered, bothMatch when Aqua and
        // DarkAqua are. VibrantLight finds nothing in the first list and falls back to Aqua, its
        // light relative, in the second.
        std::optional<NSAppearanceName> darkMatch, bothMatch;
    } cases[] = {
        {NSAppearanceNameAqua, std::nullopt, NSAppearanceNameAqua},
        {NSAppearanceNameVibrantLight, std::nullopt, NSAppearanceNameAqua},
        {NSAppearanceNameDarkAqua, NSAppearanceNameDarkAqua, NSAppearanceNameDarkAqua},
        {NSAppearanceNameVibrantDark, NSAppearanceNameVibrantDark, NSAppearanceNameDarkAqua},
    };
    for (const auto& c : cases) {
        auto a = named(c.appearance);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->bestMatchFromAppearancesWithNames(darkNames), c.darkMatch) << c.appearance;
        EXPECT_EQ(a->bestMatchFromAppearancesWithNames(both), c.bothMatch) << c.appearance;
    }
    // An unknown name gives null rather than a default appearance.
    EXPECT_EQ(named("NSAppearanceNameFancy"), nullptr);
}

TEST(NSColor, DynamicColoursResolveEveryTimeTheyAreDrawn) {
    auto light = NSColor::colorWithWhite(0, 0.1), dark = NSColor::colorWithWhite(1, 0.1);
    auto colour = NSColor::colorWithName(std::nullopt, [=](const std::shared_ptr<NSAppearance>& a) {
        auto match = a->bestMatchFromAppearancesWithNames({NSAppearanceNameDarkAqua, NSAppearanceNameVibrantDark});
        // A match against dark names alone works as a test for darkness, since light appearances
        // find none.
        return match ? dark : light;
    });
    struct Case {
        NSAppearanceName appearance;
        CGFloat white;
    } cases[] = {{NSAppearanceNameAqua, 0}, {NSAppearanceNameDarkAqua, 1}, {NSAppearanceNameVibrantLight, 0},
                 {NSAppearanceNameVibrantDark, 1}};
    for (const auto& c : cases) {
        named(c.appearance)->performAsCurrentDrawingAppearance([&] {
            EXPECT_EQ(colour->CGColor().red, c.white) << c.appearance;
            // A translucent copy stays dynamic.
            auto faint = colour->colorWithAlphaComponent(0.5);
            // The new alpha replaces the 0.1 of the underlying colour instead of multiplying it,
            // and the components stay unpremultiplied.
            EXPECT_EQ(faint->CGColor(), (CGColor{c.white, c.white, c.white, 0.5}));
        });
    }
    // Outside any drawing appearance: the application's, here Aqua.
    EXPECT_EQ(colour->CGColor().red, 0);
    // The provider is consulted at resolution, so the existing colour object turns from black to
    // white without being made again.
    NSAppearance::setApplicationAppearanceProvider([] { return named(NSAppearanceNameDarkAqua); });
    EXPECT_EQ(colour->CGColor().red, 1);
    // The provider is set for the whole process and would colour later tests if it stayed.
    NSAppearance::setApplicationAppearanceProvider(nullptr);
}

TEST(NSColor, SystemColoursHaveLightAndDarkLooks) {
    for (const auto& colour : {NSColor::labelColor(), NSColor::secondaryLabelColor(), NSColor::controlAccentColor(),
                               NSColor::windowBackgroundColor(), NSColor::separatorColor(), NSColor::textColor()}) {
        CGColor light{}, dark{};
        named(NSAppearanceNameAqua)->performAsCurrentDrawingAppearance([&] { light = colour->CGColor(); });
        named(NSAppearanceNameDarkAqua)->performAsCurrentDrawingAppearance([&] { dark = colour->CGColor(); });
        EXPECT_TRUE(colour->isDynamic());
        // The accent colour may look the same in both appearances; it is only required to be
        // dynamic.
        if (colour != NSColor::controlAccentColor()) {
            EXPECT_NE(light, dark) << colour->description();
        }
    }
    EXPECT_EQ(NSColor::clearColor()->alphaComponent(), 0);
    EXPECT_TRUE(NSColor::colorWithRed(1, 0, 0, 1)->isEqual(NSColor::redColor().get()));
    // Converting to a colour space fixes the components, so the result no longer follows the
    // appearance.
    auto resolved = NSColor::labelColor()->colorUsingColorSpace(NSColorSpace::sRGBColorSpace());
    EXPECT_FALSE(resolved->isDynamic());
}

}  // namespace
