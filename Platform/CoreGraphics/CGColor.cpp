/*
 * Makes, compares and blends plain colour values and creates named colour space objects.
 */
#include "CoreGraphics/CGColor.h"

CGColor CGColorCreateSRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) { return {r, g, b, a}; }
CGColor CGColorCreateGenericGray(CGFloat gray, CGFloat a) { return {gray, gray, gray, a}; }
CGColor CGColorCreateCopyWithAlpha(const CGColor& c, CGFloat a) { return {c.red, c.green, c.blue, a}; }
CGFloat CGColorGetAlpha(const CGColor& c) { return c.alpha; }

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
    // Two absent colours are equal; an absent one never equals a present one, not even a fully
    // clear one.
    if (!a || !b) return !a && !b;
    return *a == *b;
}

CGColor CGColorInterpolate(const CGColorRef& a, const CGColorRef& b, CGFloat t) {
    CGColor from = a.value_or(CGColor{0, 0, 0, 0});
    CGColor to = b.value_or(CGColor{0, 0, 0, 0});
    // t is not clamped, and the components are blended unpremultiplied: from absent to opaque
    // white at 0.5 gives 0.5 in all four, a half-transparent grey.
    auto mix = [t](CGFloat x, CGFloat y) { return x + (y - x) * t; };
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), mix(from.alpha, to.alpha)};
}

std::shared_ptr<CGColorSpace> CGColorSpaceCreateDeviceRGB() {
    return std::make_shared<CGColorSpace>("kCGColorSpaceDeviceRGB");
}
std::shared_ptr<CGColorSpace> CGColorSpaceCreateSRGB() { return std::make_shared<CGColorSpace>("kCGColorSpaceSRGB"); }
