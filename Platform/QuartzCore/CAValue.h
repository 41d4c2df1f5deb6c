#pragma once
// The values animations carry: numbers, points, sizes, rectangles, colours
// and transforms; the empty value stands for none (a missing colour).

#include <variant>

#include "CoreGraphics/CGColor.h"
#include "QuartzCore/CATransform3D.h"

using CAValue = std::variant<std::monostate, double, CGPoint, CGSize, CGRect, CGColor, CATransform3D>;

// a + (b - a) t, component-wise; transforms through their parts (so a turn
// of 2 pi is a full turn, not the identity); a missing colour counts as
// clear. Values of different kinds give b.
CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double t);
// a + b for "by" animations; transforms concatenate.
CAValue CAValueAdd(const CAValue& a, const CAValue& b);
// a - b, for "to" with "by".
CAValue CAValueSubtract(const CAValue& a, const CAValue& b);
double CAValueNumber(const CAValue& v, double fallback = 0);
