/*
 * Maps elapsed time, as a fraction, to eased progress along a cubic curve. Construction reduces
 * the two control points to polynomial coefficients for x and y; solving then finds the t whose x
 * equals the time and evaluates y there. The coefficients are not recomputed later, so they must
 * stay in step with the stored points.
 */
#include "QuartzCore/CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

const CAMediaTimingFunctionName kCAMediaTimingFunctionLinear = "linear";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn = "easeIn";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut = "easeOut";
const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
const CAMediaTimingFunctionName kCAMediaTimingFunctionDefault = "default";

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const CAMediaTimingFunctionName& n) {
    if (n == kCAMediaTimingFunctionLinear) return std::make_shared<CAMediaTimingFunction>(0, 0, 1, 1);
    if (n == kCAMediaTimingFunctionEaseIn) return std::make_shared<CAMediaTimingFunction>(0.42, 0, 1, 1);
    if (n == kCAMediaTimingFunctionEaseOut) return std::make_shared<CAMediaTimingFunction>(0, 0, 0.58, 1);
    if (n == kCAMediaTimingFunctionEaseInEaseOut) return std::make_shared<CAMediaTimingFunction>(0.42, 0, 0.58, 1);
    if (n == kCAMediaTimingFunctionDefault) return std::make_shared<CAMediaTimingFunction>(0.25, 0.1, 0.25, 1);
    return nullptr;
}

// Floats widen to CGFloat here, so 0.42f arrives as about 0.41999999 and the curve differs
// minutely from the named one.
std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y,
                                                                                        float c2x, float c2y) {
    return std::make_shared<CAMediaTimingFunction>(c1x, c1y, c2x, c2y);
}

CAMediaTimingFunction::CAMediaTimingFunction(CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y)
    // x must stay a function of t: control x values are kept inside 0...1.
    : c1_{std::clamp(c1x, 0.0, 1.0), c1y}, c2_{std::clamp(c2x, 0.0, 1.0), c2y} {
    // Power-basis form of the curve: for easeIn, cx = 1.26, bx = 0.48 and ax = -0.74, which sum to
    // 1 so that x(1) = 1. Control y values are not clamped, so progress may leave 0...1.
    cx_ = 3 * c1_.x;
    bx_ = 3 * (c2_.x - c1_.x) - cx_;
    ax_ = 1 - cx_ - bx_;
    cy_ = 3 * c1_.y;
    by_ = 3 * (c2_.y - c1_.y) - cy_;
    ay_ = 1 - cy_ - by_;
}

CGPoint CAMediaTimingFunction::controlPointAtIndex(std::size_t i) const {
    switch (i) {
    case 0: return {0, 0};
    case 1: return c1_;
    case 2: return c2_;
    // Any index above 2 gives the end point.
    default: return {1, 1};
    }
}

CGFloat CAMediaTimingFunction::sampleX(CGFloat t) const { return ((ax_ * t + bx_) * t + cx_) * t; }
CGFloat CAMediaTimingFunction::sampleY(CGFloat t) const { return ((ay_ * t + by_) * t + cy_) * t; }
CGFloat CAMediaTimingFunction::sampleDerivativeX(CGFloat t) const { return (3 * ax_ * t + 2 * bx_) * t + cx_; }

CGFloat CAMediaTimingFunction::solve(CGFloat time) const {
    // NaN and both infinities count as time 0.
    CGFloat x = std::isfinite(time) ? std::clamp(time, 0.0, 1.0) : 0.0;
    if (x == 0 || x == 1) return x;
    constexpr CGFloat epsilon = 1e-12;
    // Newton's method first; x(t) is monotonic, so bisection always finishes.
    CGFloat t = x;
    for (int i = 0; i < 8; ++i) {
        CGFloat err = sampleX(t) - x;
        if (std::fabs(err) < epsilon) return sampleY(t);
        CGFloat d = sampleDerivativeX(t);
        // A nearly flat x(t) would make the Newton step huge.
        if (std::fabs(d) < 1e-9) break;
        t -= err / d;
    }
    // Newton may have left 0...1, so bisection restarts from the full bracket.
    CGFloat lo = 0, hi = 1;
    t = x;
    // About 40 halvings reach epsilon, well under the cap.
    for (int i = 0; i < 100 && hi - lo > epsilon; ++i) {
        CGFloat v = sampleX(t);
        if (std::fabs(v - x) < epsilon) break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return sampleY(t);
}
