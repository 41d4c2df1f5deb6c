/*
 * Flips y against the height of the screen at the origin, looked up again at each conversion.
 */
#include "ZrKit/ScreenCoordinates.h"

#include <optional>

#include "AppKit/NSScreen.h"

namespace {

std::optional<CGRect> primaryScreenFrame() {
    for (auto& screen : NSScreen::screens()) {
        CGRect frame = screen->frame();
        if (frame.origin.x == 0 && frame.origin.y == 0) return frame;
    }
    return std::nullopt;
}

}  // namespace

CGPoint ConvertToBottomLeftCoordinateSystem(CGPoint point) {
    auto frame = primaryScreenFrame();
    if (!frame) return {point.x, -point.y};
    return {point.x, frame->size.height - point.y};
}

CGRect ConvertToBottomLeftCoordinateSystem(CGRect rect) {
    auto frame = primaryScreenFrame();
    if (!frame) return rect;
    // The height is subtracted too because the origin moves to the opposite edge: with maxY 900, y
    // 100 and height 50 become y 750.
    return {{rect.origin.x, CGRectGetMaxY(*frame) - rect.origin.y - rect.size.height}, rect.size};
}
