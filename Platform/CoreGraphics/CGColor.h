#pragma once
// Colours as drawing sees them: sRGB components 0...1 with alpha, plus the
// device RGB colour space object that bitmap contexts ask for.

#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"

struct CGColor {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const CGColor&, const CGColor&) = default;
};

// A colour that may be absent, as the platform's optional colour references.
using CGColorRef = std::optional<CGColor>;

CGColor CGColorCreateSRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
CGColor CGColorCreateGenericGray(CGFloat gray, CGFloat alpha);
CGColor CGColorCreateCopyWithAlpha(const CGColor& color, CGFloat alpha);
CGFloat CGColorGetAlpha(const CGColor& color);
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
// Component-wise blend a + (b - a) t; an absent colour counts as clear.
CGColor CGColorInterpolate(const CGColorRef& a, const CGColorRef& b, CGFloat t);

class CGColorSpace {
public:
    explicit CGColorSpace(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::size_t numberOfComponents() const { return 3; }

private:
    std::string name_;
};

std::shared_ptr<CGColorSpace> CGColorSpaceCreateDeviceRGB();
std::shared_ptr<CGColorSpace> CGColorSpaceCreateSRGB();
