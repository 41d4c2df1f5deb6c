#pragma once
// Timing curves: cubic Béziers from (0, 0) to (1, 1) through two control
// points, evaluated by solving x(t) = time for t and returning y(t).

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

using CAMediaTimingFunctionName = std::string;
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionLinear;         // "linear"
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseIn;         // "easeIn"
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseOut;        // "easeOut"
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionEaseInEaseOut;  // "easeInEaseOut"
extern const CAMediaTimingFunctionName kCAMediaTimingFunctionDefault;        // "default"

class CAMediaTimingFunction : public NSObject {
public:
    // Null for a name that is not one of the five above.
    static std::shared_ptr<CAMediaTimingFunction> functionWithName(const CAMediaTimingFunctionName& name);
    static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                            float c2y);
    CAMediaTimingFunction(CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y);
    std::string className() const override { return "CAMediaTimingFunction"; }

    // Control point 0...3 (0 is (0, 0), 3 is (1, 1)).
    CGPoint controlPointAtIndex(std::size_t index) const;
    // The curve's progress at `time` (clamped to 0...1).
    CGFloat solve(CGFloat time) const;

private:
    CGFloat sampleX(CGFloat t) const;
    CGFloat sampleY(CGFloat t) const;
    CGFloat sampleDerivativeX(CGFloat t) const;
    CGFloat ax_, bx_, cx_, ay_, by_, cy_;
    CGPoint c1_, c2_;
};
