/*
 * Checks which filters can be made by name and how the colour clamp treats each component. One
 * clamp object is reused over a table of bounds, with its inputs set by key before a colour is
 * passed through it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreImage/CIFilter.h"

namespace {

TEST(CIFilter, OnlyKnownNamesMakeFilters) {
    EXPECT_EQ(CIFilter::filterWithName("CIGaussianBlur"), nullptr);
    auto clamp = CIFilter::filterWithName("CIColorClamp");
    ASSERT_NE(clamp, nullptr);
    EXPECT_EQ(clamp->name(), "CIColorClamp");
    // An unknown key is refused, and reading it afterwards still gives null.
    EXPECT_FALSE(clamp->setValue(CIVector::vectorWithXYZW(0, 0, 0, 0), "inputRadius"));
    EXPECT_EQ(clamp->valueForKey("inputRadius"), nullptr);
    EXPECT_EQ(clamp->valueForKey("inputMaxComponents")->W(), 1);
}

TEST(CIFilter, ColorClampKeepsEachComponentWithinItsBounds) {
    auto clamp = CIFilter::filterWithName("CIColorClamp");
    // Not-a-number marks a bound as unset, in contrast to 0, which is a real minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CGColor min, max, in, out;
    };
    // The minimum is applied first and the maximum last, so the maximum wins when they cross: 0.1
    // is raised to 0.8 and then cut to 0.5.
    const Case cases[] = {
        {"defaults change nothing", {0, 0, 0, 0}, {1, 1, 1, 1}, {0.2, 0.4, 0.6, 0.8}, {0.2, 0.4, 0.6, 0.8}},
        {"recolour to white keeping alpha", {1, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0.5}, {1, 1, 1, 0.5}},
        {"recolour to black keeping alpha", {0, 0, 0, 0}, {0, 0, 0, 1}, {0.9, 0.9, 0.9, 0.3}, {0, 0, 0, 0.3}},
        {"a minimum above the maximum gives the maximum", {0.8, 0, 0, 0}, {0.5, 1, 1, 1}, {0.1, 0.1, 0.1, 1},
         {0.5, 0.1, 0.1, 1}},
        {"an unset bound leaves that side open", {nan, 0, 0, 0}, {0.5, 1, 1, 1}, {0.1, 0.1, 0.1, 1},
         {0.1, 0.1, 0.1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bounds are set in each round, because the filter keeps its values from the round
        // before.
        clamp->setValue(CIVector::vectorWithXYZW(c.min.red, c.min.green, c.min.blue, c.min.alpha), "inputMinComponents");
        clamp->setValue(CIVector::vectorWithXYZW(c.max.red, c.max.green, c.max.blue, c.max.alpha), "inputMaxComponents");
        EXPECT_EQ(clamp->filteredColor(c.in), c.out);
    }
    clamp->setDefaults();
    // The last case left not-a-number here, which equals nothing, so reading 0 shows that the
    // defaults really were put back.
    EXPECT_EQ(clamp->valueForKey("inputMinComponents")->X(), 0);
}

}  // namespace
