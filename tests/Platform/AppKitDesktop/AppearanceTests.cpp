/*
 * Checks how DesktopAppearance settles on light or dark from two sources: the colour scheme a
 * portal reports over the bus and the AppleInterfaceStyle global default. Where a portal is wanted
 * it is brought up before follow(), which serves the run loop until the portal has been read, so
 * the assertions see a settled verdict. Later changes come as a portal signal, which reaches
 * observers, or as a new default, seen at the next isDark().
 */
#include <gtest/gtest.h>

#include "AppKit/DesktopAppearance.h"
#include "DesktopBus.h"
#include "FakePortal.h"

namespace {

using desktoptest::FakePortal;
using Scheme = DesktopAppearance::ColorScheme;

class Appearance : public desktoptest::DesktopBus {
protected:
    std::shared_ptr<DesktopAppearance> follow() {
        auto appearance = DesktopAppearance::create(connect());
        EXPECT_TRUE(zrtest::runMainUntil([&] { return appearance->hasReadPortal(); }));
        return appearance;
    }
};

struct SchemeCase {
    const char* name;
    std::optional<std::uint32_t> portal;  // none: no portal runs
    // False leaves only Read, whose answer wraps the value in two variants instead of one.
    bool readOne;
    const char* globalStyle;              // null: no global default
    bool dark;
};

class AppearanceFromThePortal : public Appearance, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(AppearanceFromThePortal, ThePortalDecidesAndTheGlobalDefaultStandsIn) {
    const auto& c = GetParam();
    if (c.globalStyle) setGlobalDefault({{"AppleInterfaceStyle", Any(std::string(c.globalStyle))}});
    std::unique_ptr<FakePortal> portal;
    // The portal must own its name before follow() starts reading, or the case would be judged as
    // if no portal ran.
    if (c.portal) {
        portal = std::make_unique<FakePortal>(connect(), c.portal, c.readOne);
        ASSERT_TRUE(portal->owned);
    }
    auto appearance = follow();
    EXPECT_EQ(appearance->isDark(), c.dark);
    EXPECT_EQ(appearance->systemAppearance()->name(), c.dark ? NSAppearanceNameDarkAqua : NSAppearanceNameAqua);
    if (c.portal) EXPECT_EQ(appearance->colorScheme(), std::optional(Scheme(*c.portal)));
    else EXPECT_EQ(appearance->colorScheme(), std::nullopt);
}

// 1 is dark and 2 is light whatever the default says; 0 or no portal hands the choice to the
// default. That is compared as a whole word without regard to case: DARK and dark count, Darker
// does not.
INSTANTIATE_TEST_SUITE_P(
    Desktop, AppearanceFromThePortal,
    ::testing::Values(SchemeCase{"Dark", 1, true, nullptr, true}, SchemeCase{"Light", 2, true, "Dark", false},
                      SchemeCase{"NoPreferenceDarkDefault", 0, true, "DARK", true},
                      SchemeCase{"NoPreferenceNoDefault", 0, true, nullptr, false},
                      SchemeCase{"OlderPortalDark", 1, false, nullptr, true},
                      SchemeCase{"OlderPortalLight", 2, false, "Dark", false},
                      SchemeCase{"NoPortalDarkDefault", std::nullopt, true, "dark", true},
                      SchemeCase{"NoPortalOtherDefault", std::nullopt, true, "Darker", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Appearance, ObserversSeeEveryChangeTheDesktopAnnounces) {
    FakePortal portal(connect(), 2);
    ASSERT_TRUE(portal.owned);
    auto appearance = follow();
    std::vector<std::string> seen;
    appearance->addObserver([&](const std::shared_ptr<NSAppearance>& a) { seen.push_back(a->name()); });
    portal.changeScheme(1);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(appearance->isDark());
    // Another setting and an unchanged verdict say nothing.
    portal.changeScheme(2, "org.freedesktop.appearance", "accent-color");
    // Dark has been the verdict since the first change, so the list goes straight from DarkAqua to
    // Aqua.
    portal.changeScheme(1);
    portal.changeScheme(2);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{NSAppearanceNameDarkAqua, NSAppearanceNameAqua}));
    EXPECT_FALSE(appearance->isDark());
}

TEST_F(Appearance, NoPreferenceFollowsTheGlobalDefaultAtEveryAsk) {
    FakePortal portal(connect(), 0);
    auto appearance = follow();
    EXPECT_FALSE(appearance->isDark());
    // The portal sends nothing here; the second isDark() has to look the default up again rather
    // than reuse its first answer.
    setGlobalDefault({{"AppleInterfaceStyle", Any(std::string("Dark"))}});
    EXPECT_TRUE(appearance->isDark());
}

TEST_F(Appearance, WithoutABusTheGlobalDefaultDecides) {
    setGlobalDefault({{"AppleInterfaceStyle", Any(std::string("Dark"))}});
    auto appearance = DesktopAppearance::create(nullptr);
    EXPECT_TRUE(appearance->hasReadPortal());
    EXPECT_TRUE(appearance->isDark());
}

}  // namespace
