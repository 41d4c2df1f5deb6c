/*
 * Limits a tip's horizontal position to the screen; y passes through unchanged.
 */
#include "ZrTipButton/ZrTipPlacement.h"

#include <algorithm>

namespace zr {

CGPoint clampTipOrigin(CGPoint origin, CGFloat tipWidth, CGRect screenFrame) {
    constexpr CGFloat kInset = 5;
    CGFloat x = std::min(origin.x, CGRectGetMaxX(screenFrame) - kInset - tipWidth);
    // Applied last, so a tip too wide for the screen keeps its left edge visible.
    x = std::max(x, CGRectGetMinX(screenFrame) + kInset);
    return {x, origin.y};
}

}  // namespace zr
