#pragma once
// A window's frame by single coordinates, edges and centres, in screen
// coordinates. Unlike the view setters, every write moves the window
// (setFrame with display on), even to where it already is. Main thread only.

#include "AppKit/NSWindow.h"

namespace zr {

CGFloat x(const NSWindow& window);
void setX(NSWindow& window, CGFloat v);
CGFloat left(const NSWindow& window);
void setLeft(NSWindow& window, CGFloat v);
CGFloat y(const NSWindow& window);
void setY(NSWindow& window, CGFloat v);
CGFloat top(const NSWindow& window);
void setTop(NSWindow& window, CGFloat v);
CGFloat width(const NSWindow& window);
void setWidth(NSWindow& window, CGFloat v);
CGFloat height(const NSWindow& window);
void setHeight(NSWindow& window, CGFloat v);
CGSize size(const NSWindow& window);
void setSize(NSWindow& window, CGSize v);
CGPoint origin(const NSWindow& window);
void setOrigin(NSWindow& window, CGPoint v);
CGPoint center(const NSWindow& window);
void setCenter(NSWindow& window, CGPoint v);
CGFloat centerX(const NSWindow& window);
void setCenterX(NSWindow& window, CGFloat v);
CGFloat centerY(const NSWindow& window);
void setCenterY(NSWindow& window, CGFloat v);
CGFloat right(const NSWindow& window);
void setRight(NSWindow& window, CGFloat v);
CGFloat bottom(const NSWindow& window);
void setBottom(NSWindow& window, CGFloat v);
CGFloat maxX(const NSWindow& window);
CGFloat maxY(const NSWindow& window);
// Half the size, as a point.
CGPoint centerPoint(const NSWindow& window);

}  // namespace zr
