#pragma once
// Reading and setting a view's frame by single coordinates, edges and
// centres, and placing it beside a sibling or inside its superview. The
// edge names read as in a flipped superview (top is y, bottom is y +
// height); nothing converts between coordinate spaces. Every setter ends in
// setFrameIfChanged, which leaves the frame alone unless a component moves
// by more than 0.1 point, so recomputing a layout that has not moved
// causes no resizing or redisplay. Main thread only.
//
//   zr::leftSpaceTo(zr::centerY(zr::sizeIs(icon, 16, 16), title), badge, 6);

#include <optional>

#include "AppKit/NSView.h"

namespace zr {

// The one way the setters below write a frame: one setFrame call with all
// four new values, made only when one of them differs from the current
// frame by more than 0.1 (a NaN difference never counts).
void setFrameIfChanged(NSView& view, CGFloat x, CGFloat y, CGFloat width, CGFloat height);

// --- properties: read the frame afresh, write through setFrameIfChanged.
CGFloat x(const NSView& view);
void setX(NSView& view, CGFloat v);
CGFloat left(const NSView& view);
void setLeft(NSView& view, CGFloat v);
CGFloat y(const NSView& view);
void setY(NSView& view, CGFloat v);
CGFloat top(const NSView& view);
void setTop(NSView& view, CGFloat v);
CGFloat width(const NSView& view);
void setWidth(NSView& view, CGFloat v);
CGFloat height(const NSView& view);
void setHeight(NSView& view, CGFloat v);
CGSize size(const NSView& view);
void setSize(NSView& view, CGSize v);
CGPoint origin(const NSView& view);
void setOrigin(NSView& view, CGPoint v);
CGPoint center(const NSView& view);
void setCenter(NSView& view, CGPoint v);
CGFloat centerX(const NSView& view);
void setCenterX(NSView& view, CGFloat v);
CGFloat centerY(const NSView& view);
void setCenterY(NSView& view, CGFloat v);
CGFloat right(const NSView& view);
void setRight(NSView& view, CGFloat v);
CGFloat bottom(const NSView& view);
void setBottom(NSView& view, CGFloat v);
CGFloat maxX(const NSView& view);
CGFloat maxY(const NSView& view);
// The centre in the view's own coordinates.
CGPoint centerPoint(const NSView& view);

// --- chainable setters; each returns the view.
NSView& x(NSView& view, CGFloat v);
NSView& left(NSView& view, CGFloat v);
// The distance from the superview's left (top) edge is x (y) itself, so
// these need no superview.
NSView& leftSpaceToSuper(NSView& view, CGFloat v);
NSView& y(NSView& view, CGFloat v);
NSView& top(NSView& view, CGFloat v);
NSView& topSpaceToSuper(NSView& view, CGFloat v);
NSView& width(NSView& view, CGFloat v);
NSView& height(NSView& view, CGFloat v);
NSView& right(NSView& view, CGFloat v);
NSView& bottom(NSView& view, CGFloat v);
NSView& centerX(NSView& view, CGFloat v);
NSView& centerY(NSView& view, CGFloat v);
NSView& originIs(NSView& view, CGFloat x, CGFloat y);
NSView& originIs(NSView& view, CGPoint origin);
NSView& sizeIs(NSView& view, CGFloat width, CGFloat height);
NSView& sizeIs(NSView& view, CGSize size);
NSView& centerIs(NSView& view, CGFloat cx, CGFloat cy);
NSView& centerIs(NSView& view, CGPoint center);
NSView& frameIs(NSView& view, CGFloat x, CGFloat y, CGFloat width, CGFloat height);
// Each given component replaces the current one; absent ones are kept.
NSView& frameIs(NSView& view, std::optional<CGFloat> x, std::optional<CGFloat> y, std::optional<CGFloat> w,
                std::optional<CGFloat> h);
NSView& offsetX(NSView& view, CGFloat d);
NSView& offsetY(NSView& view, CGFloat d);
NSView& offset(NSView& view, CGFloat dx, CGFloat dy);
NSView& offset(NSView& view, CGPoint d);

// --- placement relative to `other` (assumed to share the superview).
NSView& x(NSView& view, const NSView& other);
NSView& left(NSView& view, const NSView& other);
NSView& y(NSView& view, const NSView& other);
NSView& top(NSView& view, const NSView& other);
NSView& origin(NSView& view, const NSView& other);
NSView& right(NSView& view, const NSView& other);
NSView& bottom(NSView& view, const NSView& other);
NSView& width(NSView& view, const NSView& other);
NSView& height(NSView& view, const NSView& other);
NSView& size(NSView& view, const NSView& other);
NSView& centerX(NSView& view, const NSView& other);
NSView& centerY(NSView& view, const NSView& other);
NSView& center(NSView& view, const NSView& other);
NSView& x(NSView& view, const NSView& other, CGFloat d);
NSView& left(NSView& view, const NSView& other, CGFloat d);
NSView& y(NSView& view, const NSView& other, CGFloat d);
NSView& top(NSView& view, const NSView& other, CGFloat d);
NSView& right(NSView& view, const NSView& other, CGFloat d);
NSView& bottom(NSView& view, const NSView& other, CGFloat d);
NSView& centerX(NSView& view, const NSView& other, CGFloat d);
NSView& centerY(NSView& view, const NSView& other, CGFloat d);
// Below `other` in a flipped superview (above it in an unflipped one).
NSView& topSpaceTo(NSView& view, const NSView& other, CGFloat gap);
// To the right of `other`.
NSView& leftSpaceTo(NSView& view, const NSView& other, CGFloat gap);
// Above `other` in a flipped superview.
NSView& bottomSpaceTo(NSView& view, const NSView& other, CGFloat gap);
// To the left of `other`.
NSView& rightSpaceTo(NSView& view, const NSView& other, CGFloat gap);

// --- placement inside the superview, by its frame size only; without a
// superview nothing changes.
NSView& rightEqualToSuper(NSView& view);
NSView& bottomEqualToSuper(NSView& view);
NSView& centerEqualToSuper(NSView& view);
NSView& centerXEqualToSuper(NSView& view);
NSView& centerYEqualToSuper(NSView& view);
NSView& rightSpaceToSuper(NSView& view, CGFloat d);
NSView& bottomSpaceToSuper(NSView& view, CGFloat d);
// Insets from the superview's edges: x = left, y = top and the size the
// rest leaves.
NSView& edgeToSuper(NSView& view, CGFloat top, CGFloat left, CGFloat bottom, CGFloat right);

}  // namespace zr
