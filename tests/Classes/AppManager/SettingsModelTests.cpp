// The settings model's defaults and change reports, and the feature and
// theme enumerations.

#include <gtest/gtest.h>

#include "Base/AppColor.h"
#include "Base/Config.h"
#include "Base/Function.h"

namespace {

// One change report as the handler received it. The fixture's handler appends these to a list, and
// the tests compare that list with the changes they made, so order and number of reports count as
// much as the values. The later tests need no fixture: they check the observed class's
// description, the conversion between raw values and enumerators, and the theme colour objects.
struct Change {
    std::string keyPath;
    Any newValue;
    Any oldValue;
};

class ConfigTest : public ::testing::Test {
protected:
    // Setting the handler does not yet start the reports; a test turns them on with kvo(true). The
    // handler holds a plain pointer to the fixture, so the config must not be used after the
    // fixture is gone.
    void SetUp() override {
        config->setKvoHandler([this](const std::string& keyPath, const Any& newValue, const Any& oldValue) {
            changes.push_back({keyPath, newValue, oldValue});
        });
    }
    std::shared_ptr<Config> config = std::make_shared<Config>();
    std::vector<Change> changes;
};

TEST_F(ConfigTest, StartsFollowingTheSystemWithTheSecondThemeIconShownNoLoginStartAndSound) {
    EXPECT_EQ(config->languageType(), LanguageType::followSystem);
    EXPECT_EQ(config->windowTheme(), AppWindowTheme::theme1);
    EXPECT_TRUE(config->shouldShowStatusBarIcon());
    EXPECT_FALSE(config->isAutoStartup());
    EXPECT_TRUE(config->isSoundable());
}

TEST_F(ConfigTest, ReportsEachChangedPropertyWithNewAndOldValueWhileObserved) {
    // The value changes even though nothing is reported. The line that sets it back to true
    // matters: otherwise the first observed call would set false over false and report nothing.
    config->setIsSoundable(false);  // not observed yet
    EXPECT_TRUE(changes.empty());
    config->setIsSoundable(true);
    config->kvo(true);

    config->setIsSoundable(false);
    config->setIsSoundable(false);  // the same value: no report
    // Enumerations are reported as raw values: this change arrives as 3 with the old value 0, and
    // the theme change after it as 2 with the old value 1.
    config->setLanguageType(LanguageType::english);
    config->setWindowTheme(AppWindowTheme::theme2);
    config->setShouldShowStatusBarIcon(false);
    config->setIsAutoStartup(true);
    config->setIsAutoStartup(true);
    struct Expected {
        const char* keyPath;
        Any newValue;
        Any oldValue;
    } expected[] = {
        {"isSoundable", Any(false), Any(true)},
        {"languageType", Any(3u), Any(0u)},
        {"windowTheme", Any(2), Any(1)},
        {"shouldShowStatusBarIcon", Any(false), Any(true)},
        {"isAutoStartup", Any(true), Any(false)},
    };
    // Must stop the test on a mismatch, since the loop below indexes the expected table by the
    // number of reports and would run past its end if there were more than five.
    ASSERT_EQ(changes.size(), std::size(expected));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(expected[i].keyPath);
        EXPECT_EQ(changes[i].keyPath, expected[i].keyPath);
        EXPECT_EQ(changes[i].newValue, expected[i].newValue);
        EXPECT_EQ(changes[i].oldValue, expected[i].oldValue);
    }

    config->kvo(false);
    // A real change from false to true, so an unchanged count shows that observation has ended,
    // not that the value was the same.
    config->setIsSoundable(true);
    EXPECT_EQ(changes.size(), std::size(expected));
}

// The order of the names is part of the check, so moving a property in the list fails here.
// Classes are compared by address: an instance must return the very object that kvoClass()
// returns.
TEST(ConfigClass, ObservesItsFiveStoredPropertiesInDeclarationOrder) {
    auto& cls = Config::kvoClass();
    EXPECT_EQ(cls.properties, (std::vector<std::string>{"languageType", "windowTheme", "shouldShowStatusBarIcon",
                                                        "isAutoStartup", "isSoundable"}));
    EXPECT_EQ(cls.superclass, &KVO::kvoClass());
    EXPECT_EQ(&Config().dynamicClass(), &cls);
}

// The cases sit on both sides of each range: functions run from 0 to 10 and themes from 0 to 2, so
// 3 is a function but no theme, and -1 and 11 are neither. A value that converts must also convert
// back to the same number.
TEST(Enumerations, FunctionsAndThemesOnlyFromTheirRawValues) {
    struct Case {
        long raw;
        bool function;
        bool theme;
    } cases[] = {{-1, false, false}, {0, true, true}, {1, true, true}, {2, true, true},
                 {3, true, false},   {10, true, false}, {11, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        auto function = zr::functionFromRawValue(c.raw);
        EXPECT_EQ(function.has_value(), c.function);
        if (function) {
            EXPECT_EQ(zr::rawValue(*function), c.raw);
        }
        auto theme = zr::appWindowThemeFromRawValue(c.raw);
        EXPECT_EQ(theme.has_value(), c.theme);
        if (theme) {
            EXPECT_EQ(zr::rawValue(*theme), c.raw);
        }
    }
    const auto& all = zr::allFunctions();
    EXPECT_EQ(all.front(), Function::smartScan);
    EXPECT_EQ(all.back(), Function::user);
    // Position and raw value must agree, so the list has no gaps or duplicates and a function
    // can't be inserted or moved without its raw value following.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(zr::rawValue(all[i]), static_cast<long>(i));
}

TEST(ThemeColours, HoldWhatTheyAreGivenAndTakeChanges) {
    auto white = NSColor::colorWithWhite(1, 1);
    auto black = NSColor::colorWithWhite(0, 1);
    auto common = std::make_shared<AppColorCommonConfig>(AppColorCommonConfig::Values{
        {0, 0}, {0, 1}, black, 4, 2, white, 6, 3, white});
    AppColor colours({std::make_shared<AppBackgroudColor>(white, black)}, {std::make_shared<AppMenuColor>(white)},
                     {std::make_shared<AppScanColor>(white, black, white, 0.1, 0.2, 0.3, 0.4)}, common);
    EXPECT_EQ(colours.backgroundColors().at(0)->end(), black);
    EXPECT_EQ(colours.scanColors().at(0)->highlightBorderAlpha(), 0.4);
    EXPECT_EQ(colours.commonConfig()->menuGradientEndPoint().y, 1);
    // Set through the colours object and read back below through the pointer the test kept: both
    // must lead to one shared object, not to a copy.
    colours.commonConfig()->setScanProgressLineWidth(5);
    // The element is fetched anew for the check below, so the change must have reached the stored
    // element itself.
    colours.scanColors().at(0)->setCenterAlpha(0.9);
    colours.setMenuColors({});
    EXPECT_EQ(common->scanProgressLineWidth(), 5);
    EXPECT_EQ(colours.scanColors().at(0)->centerAlpha(), 0.9);
    EXPECT_TRUE(colours.menuColors().empty());
}

}  // namespace
