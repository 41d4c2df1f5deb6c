/*
 * Moves and resizes views by reading the frame, editing some components and writing the result
 * through one thresholded setter. The chainable setters pass a small lambda to update();
 * placements that need the superview's size go through inSuper(), which supplies that size and
 * then calls update(). The property setters and sibling placements compute a target and forward to
 * those. No state is kept here, so each call in a chain starts from the frame the previous one
 * left: set the size before a right, bottom or centre position, which is derived from it.
 */
#include "NSView/FrameGeometry.h"

#include <cmath>

namespace zr {
namespace {

// Strictly more than 0.1 apart; a NaN on either side compares false.
bool moved(CGFloat now, CGFloat wanted) { return std::fabs(now - wanted) > 0.1; }

// The current frame with the components `change` sets, handed to the rule.
template <class Change>
NSView& update(NSView& view, Change change) {
    // `change` edits a copy, and the components it leaves alone go back as they were read. A
    // skipped write is not remembered: with x at 10, a request for 10.05 leaves 10, and the next
    // call starts from 10 again.
    CGRect f = view.frame();
    change(f);
    setFrameIfChanged(view, f.origin.x, f.origin.y, f.size.width, f.size.height);
    return view;
}

// Runs `change` with the superview's frame size; nothing without one.
template <class Change>
NSView& inSuper(NSView& view, Change change) {
    // Only the size is taken, because a subview's frame is already in its superview's coordinates;
    // adding the superview's own origin would shift the result.
    auto superview = view.superview();
    if (!superview) return view;
    const CGSize s = superview->frame().size;
    return update(view, [&](CGRect& f) { change(f, s.width, s.height); });
}

}  // namespace

void setFrameIfChanged(NSView& view, CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    // The frame is read afresh for each comparison, as a subclass's frame
    // may answer differently from one call to the next.
    if (!moved(view.frame().origin.x, x) && !moved(view.frame().origin.y, y) &&
        !moved(view.frame().size.width, width) && !moved(view.frame().size.height, height))
        return;
    // One component over the threshold writes all four: if x moves by 5 and the width by 0.05, the
    // new width is stored as well.
    view.setFrame(CGRectMake(x, y, width, height));
}

CGFloat x(const NSView& view) { return view.frame().origin.x; }
// The two-argument call picks the chainable overload below, and its returned view is dropped. The
// other property setters work the same way.
void setX(NSView& view, CGFloat v) { x(view, v); }
CGFloat left(const NSView& view) { return x(view); }
void setLeft(NSView& view, CGFloat v) { x(view, v); }
CGFloat y(const NSView& view) { return view.frame().origin.y; }
void setY(NSView& view, CGFloat v) { y(view, v); }
CGFloat top(const NSView& view) { return y(view); }
void setTop(NSView& view, CGFloat v) { y(view, v); }
CGFloat width(const NSView& view) { return view.frame().size.width; }
void setWidth(NSView& view, CGFloat v) { width(view, v); }
CGFloat height(const NSView& view) { return view.frame().size.height; }
void setHeight(NSView& view, CGFloat v) { height(view, v); }
CGSize size(const NSView& view) { return view.frame().size; }
void setSize(NSView& view, CGSize v) { sizeIs(view, v); }
CGPoint origin(const NSView& view) { return view.frame().origin; }
void setOrigin(NSView& view, CGPoint v) { originIs(view, v); }
// The centre in the superview's coordinates, unlike centerPoint(): a frame at (40, 10) sized 100
// by 60 gives (90, 40) here and (50, 30) there.
CGPoint center(const NSView& view) { return {CGRectGetMidX(view.frame()), CGRectGetMidY(view.frame())}; }
void setCenter(NSView& view, CGPoint v) { centerIs(view, v); }
CGFloat centerX(const NSView& view) { return CGRectGetMidX(view.frame()); }
void setCenterX(NSView& view, CGFloat v) { centerX(view, v); }
CGFloat centerY(const NSView& view) { return CGRectGetMidY(view.frame()); }
void setCenterY(NSView& view, CGFloat v) { centerY(view, v); }
CGFloat right(const NSView& view) { return CGRectGetMaxX(view.frame()); }
void setRight(NSView& view, CGFloat v) { right(view, v); }
// Adds the height as stored, whereas maxY() uses CGRectGetMaxY, which works on the standardised
// rectangle. The two agree as long as the height is not negative.
CGFloat bottom(const NSView& view) { return view.frame().origin.y + view.frame().size.height; }
void setBottom(NSView& view, CGFloat v) { bottom(view, v); }
CGFloat maxX(const NSView& view) { return CGRectGetMaxX(view.frame()); }
CGFloat maxY(const NSView& view) { return CGRectGetMaxY(view.frame()); }
CGPoint centerPoint(const NSView& view) { return {view.frame().size.width * 0.5, view.frame().size.height * 0.5}; }

NSView& x(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.x = v; });
}
NSView& left(NSView& view, CGFloat v) { return x(view, v); }
NSView& leftSpaceToSuper(NSView& view, CGFloat v) { return x(view, v); }
NSView& y(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.y = v; });
}
NSView& top(NSView& view, CGFloat v) { return y(view, v); }
NSView& topSpaceToSuper(NSView& view, CGFloat v) { return y(view, v); }
NSView& width(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.size.width = v; });
}
NSView& height(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.size.height = v; });
}
// Moves the view and keeps its width: with width 40, a right edge of 100 puts x at 60. To stretch
// the view instead, set the width.
NSView& right(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.x = v - f.size.width; });
}
NSView& bottom(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.y = v - f.size.height; });
}
// The result is not rounded to whole points: width 25 centred on 100 gives x = 87.5.
NSView& centerX(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.x = v - f.size.width * 0.5; });
}
NSView& centerY(NSView& view, CGFloat v) {
    return update(view, [&](CGRect& f) { f.origin.y = v - f.size.height * 0.5; });
}
// Both coordinates change in one update, so the view gets at most one setFrame call; chaining x()
// and y() could make two.
NSView& originIs(NSView& view, CGFloat x, CGFloat y) {
    return update(view, [&](CGRect& f) { f.origin = {x, y}; });
}
NSView& originIs(NSView& view, CGPoint origin) { return originIs(view, origin.x, origin.y); }
NSView& sizeIs(NSView& view, CGFloat width, CGFloat height) {
    return update(view, [&](CGRect& f) { f.size = {width, height}; });
}
NSView& sizeIs(NSView& view, CGSize size) { return sizeIs(view, size.width, size.height); }
NSView& centerIs(NSView& view, CGFloat cx, CGFloat cy) {
    return update(view, [&](CGRect& f) {
        f.origin.x = cx - f.size.width * 0.5;
        f.origin.y = cy - f.size.height * 0.5;
    });
}
NSView& centerIs(NSView& view, CGPoint center) { return centerIs(view, center.x, center.y); }
NSView& frameIs(NSView& view, CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return update(view, [&](CGRect& f) { f = CGRectMake(x, y, width, height); });
}
// Plain numbers select the overload above, since converting to CGFloat beats building an optional;
// a std::nullopt argument selects this one. Passing nullopt, 20, nullopt, 40 changes y and height
// in a single write.
NSView& frameIs(NSView& view, std::optional<CGFloat> x, std::optional<CGFloat> y, std::optional<CGFloat> w,
                std::optional<CGFloat> h) {
    return update(view, [&](CGRect& f) {
        f.origin.x = x.value_or(f.origin.x);
        f.origin.y = y.value_or(f.origin.y);
        f.size.width = w.value_or(f.size.width);
        f.size.height = h.value_or(f.size.height);
    });
}
// Relative to the current frame, so calling it twice moves the view twice. Steps below the
// threshold do not add up: ten calls with 0.05 leave the view where it was.
NSView& offsetX(NSView& view, CGFloat d) {
    return update(view, [&](CGRect& f) { f.origin.x += d; });
}
NSView& offsetY(NSView& view, CGFloat d) {
    return update(view, [&](CGRect& f) { f.origin.y += d; });
}
NSView& offset(NSView& view, CGFloat dx, CGFloat dy) {
    return update(view, [&](CGRect& f) {
        f.origin.x += dx;
        f.origin.y += dy;
    });
}
NSView& offset(NSView& view, CGPoint d) { return offset(view, d.x, d.y); }

NSView& x(NSView& view, const NSView& other) { return x(view, other.frame().origin.x); }
NSView& left(NSView& view, const NSView& other) { return x(view, other); }
NSView& y(NSView& view, const NSView& other) { return y(view, other.frame().origin.y); }
NSView& top(NSView& view, const NSView& other) { return y(view, other); }
NSView& origin(NSView& view, const NSView& other) { return originIs(view, other.frame().origin); }
NSView& right(NSView& view, const NSView& other) { return right(view, other, 0); }
NSView& bottom(NSView& view, const NSView& other) { return bottom(view, other, 0); }
NSView& width(NSView& view, const NSView& other) { return width(view, other.frame().size.width); }
NSView& height(NSView& view, const NSView& other) { return height(view, other.frame().size.height); }
NSView& size(NSView& view, const NSView& other) { return sizeIs(view, other.frame().size); }
NSView& centerX(NSView& view, const NSView& other) { return centerX(view, other, 0); }
NSView& centerY(NSView& view, const NSView& other) { return centerY(view, other, 0); }
// Reads the other frame once, so both midpoints come from the same rectangle.
NSView& center(NSView& view, const NSView& other) {
    const CGRect o = other.frame();
    return centerIs(view, CGRectGetMidX(o), CGRectGetMidY(o));
}
NSView& x(NSView& view, const NSView& other, CGFloat d) { return x(view, other.frame().origin.x + d); }
NSView& left(NSView& view, const NSView& other, CGFloat d) { return x(view, other, d); }
NSView& y(NSView& view, const NSView& other, CGFloat d) { return y(view, other.frame().origin.y + d); }
NSView& top(NSView& view, const NSView& other, CGFloat d) { return y(view, other, d); }
// A positive `d` pushes past the sibling's edge: with the sibling at x 20 and width 50, d = 5 puts
// this right edge at 75. In rightSpaceToSuper() a positive distance points inwards instead.
NSView& right(NSView& view, const NSView& other, CGFloat d) { return right(view, CGRectGetMaxX(other.frame()) + d); }
NSView& bottom(NSView& view, const NSView& other, CGFloat d) {
    const CGRect o = other.frame();
    return bottom(view, o.origin.y + o.size.height + d);
}
NSView& centerX(NSView& view, const NSView& other, CGFloat d) { return centerX(view, CGRectGetMidX(other.frame()) + d); }
NSView& centerY(NSView& view, const NSView& other, CGFloat d) { return centerY(view, CGRectGetMidY(other.frame()) + d); }
// Places this view's y at the sibling's y + height plus the gap: y 20, height 30 and gap 8 give
// 58. A negative gap makes the two overlap.
NSView& topSpaceTo(NSView& view, const NSView& other, CGFloat gap) {
    const CGRect o = other.frame();
    return y(view, o.origin.y + o.size.height + gap);
}
NSView& leftSpaceTo(NSView& view, const NSView& other, CGFloat gap) {
    return x(view, CGRectGetMaxX(other.frame()) + gap);
}
// Sets this view's bottom edge, so its height matters: a sibling at y 100, gap 8 and height 30
// give y = 62. Changing the height afterwards changes the gap.
NSView& bottomSpaceTo(NSView& view, const NSView& other, CGFloat gap) {
    return bottom(view, other.frame().origin.y - gap);
}
NSView& rightSpaceTo(NSView& view, const NSView& other, CGFloat gap) {
    return right(view, other.frame().origin.x - gap);
}

NSView& rightEqualToSuper(NSView& view) { return rightSpaceToSuper(view, 0); }
NSView& bottomEqualToSuper(NSView& view) { return bottomSpaceToSuper(view, 0); }
// Computes both axes from the superview's size in one write: a view 100 wide in a superview 300
// wide gets x = 100. A view larger than its superview gets a negative origin and overhangs equally
// on both sides.
NSView& centerEqualToSuper(NSView& view) {
    return inSuper(view, [](CGRect& f, CGFloat sw, CGFloat sh) {
        f.origin.x = sw * 0.5 - f.size.width * 0.5;
        f.origin.y = sh * 0.5 - f.size.height * 0.5;
    });
}
NSView& centerXEqualToSuper(NSView& view) {
    return inSuper(view, [](CGRect& f, CGFloat sw, CGFloat) { f.origin.x = sw * 0.5 - f.size.width * 0.5; });
}
NSView& centerYEqualToSuper(NSView& view) {
    return inSuper(view, [](CGRect& f, CGFloat, CGFloat sh) { f.origin.y = sh * 0.5 - f.size.height * 0.5; });
}
// The distance is measured inwards from the superview's right edge: superview width 300, d = 20
// and view width 80 give x = 200. This is computed once; a later resize of the superview needs
// another call.
NSView& rightSpaceToSuper(NSView& view, CGFloat d) {
    return inSuper(view, [&](CGRect& f, CGFloat sw, CGFloat) { f.origin.x = sw - d - f.size.width; });
}
NSView& bottomSpaceToSuper(NSView& view, CGFloat d) {
    return inSuper(view, [&](CGRect& f, CGFloat, CGFloat sh) { f.origin.y = sh - d - f.size.height; });
}
// Replaces position and size together. In a 300 by 200 superview, insets of top 10, left 20,
// bottom 30 and right 40 give the frame (20, 10, 240, 160). The size is not clamped, so insets
// that add up to more than the superview's size make it negative.
NSView& edgeToSuper(NSView& view, CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return inSuper(view, [&](CGRect& f, CGFloat sw, CGFloat sh) {
        f = CGRectMake(left, top, sw - left - right, sh - top - bottom);
    });
}

}  // namespace zr
