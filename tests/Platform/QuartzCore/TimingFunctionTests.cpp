/*
 * Checks the solving of cubic timing curves, that is finding y for a given x, against a slow
 * solution worked out separately here. The named curves are compared at ten points each and with a
 * known value at one half. A custom curve then covers overshoot and input outside 0 to 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QuartzCore/CAMediaTimingFunction.h"

namespace {

// Independent solution: bisection on x(t) in long double.
double reference(double c1x, double c1y, double c2x, double c2y, double x) {
    // One coordinate of a cubic whose ends are fixed at 0 and 1: the term for the start vanishes
    // and the one for the end is t cubed.
    auto bez = [](long double a, long double b, long double t) {
        long double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    long double lo = 0, hi = 1;
    // Halving works because x(t) does not decrease while both control x values lie in 0 to 1. Two
    // hundred rounds go past the precision of long double.
    for (int i = 0; i < 200; ++i) {
        long double mid = (lo + hi) / 2;
        (bez(c1x, c2x, mid) < x ? lo : hi) = mid;
    }
    return static_cast<double>(bez(c1y, c2y, (lo + hi) / 2));
}

TEST(CAMediaTimingFunction, NamedCurvesSolveExactly) {
    struct Case {
        const CAMediaTimingFunctionName* name;
        double c1x, c1y, c2x, c2y;
        double atHalf;  // known value of the curve at 0.5
    } cases[] = {
        {&kCAMediaTimingFunctionLinear, 0, 0, 1, 1, 0.5},
        {&kCAMediaTimingFunctionEaseIn, 0.42, 0, 1, 1, 0.3153},
        {&kCAMediaTimingFunctionEaseOut, 0, 0, 0.58, 1, 0.6847},
        {&kCAMediaTimingFunctionEaseInEaseOut, 0.42, 0, 0.58, 1, 0.5},
        {&kCAMediaTimingFunctionDefault, 0.25, 0.1, 0.25, 1, 0.8024},
    };
    for (const auto& c : cases) {
        auto f = CAMediaTimingFunction::functionWithName(*c.name);
        ASSERT_NE(f, nullptr) << *c.name;
        EXPECT_EQ(f->controlPointAtIndex(1), (CGPoint{c.c1x, c.c1y}));
        // The table gives four decimals, hence the wider tolerance than in the comparison below.
        EXPECT_NEAR(f->solve(0.5), c.atHalf, 1e-4) << *c.name;
        for (double x : {0.0, 0.01, 0.1, 0.25, 0.333, 0.5, 0.75, 0.9, 0.999, 1.0})
            EXPECT_NEAR(f->solve(x), reference(c.c1x, c.c1y, c.c2x, c.c2y, x), 1e-9) << *c.name << " at " << x;
    }
    EXPECT_EQ(CAMediaTimingFunction::functionWithName("bounce"), nullptr);
}

TEST(CAMediaTimingFunction, CustomPointsOvershootAndClampTime) {
    auto f = CAMediaTimingFunction::functionWithControlPoints(0.3f, 1.6f, 0.7f, 1.0f);
    EXPECT_GT(f->solve(0.6), 1.0);  // y may leave 0...1
    EXPECT_EQ(f->solve(-1), 0);
    EXPECT_EQ(f->solve(2), 1);
    // NaN compares false with everything, so a plain range clamp could let it through; the
    // expected answer is 0.
    EXPECT_EQ(f->solve(NAN), 0);
}

}  // namespace
