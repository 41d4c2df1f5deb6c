/*
 * Reads and changes a window's frame one coordinate, edge or centre at a time. The setters lead,
 * directly or through another setter, into one helper that fetches the current frame, alters a
 * copy and hands the whole frame back in a single setFrame call. Position setters keep the size,
 * and size setters keep the origin. No state is kept here, so a getter reflects the window's frame
 * at that moment.
 */
#include "WindowFrame/WindowFrame.h"

namespace zr {
namespace {

// The change edits only the fields it cares about; the rest is written back as just read. Two
// setters in a row mean two setFrame calls, so prefer setSize or setOrigin when both values
// change.
template <class Change>
void update(NSWindow& window, Change change) {
    CGRect f = window.frame();
    change(f);
    window.setFrame(f, true);
}

}  // namespace

CGFloat x(const NSWindow& window) { return window.frame().origin.x; }
void setX(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.origin.x = v; });
}
CGFloat left(const NSWindow& window) { return x(window); }
void setLeft(NSWindow& window, CGFloat v) { setX(window, v); }
CGFloat y(const NSWindow& window) { return window.frame().origin.y; }
void setY(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.origin.y = v; });
}
// Here top is the frame's smallest y, and bottom is y + height.
CGFloat top(const NSWindow& window) { return y(window); }
void setTop(NSWindow& window, CGFloat v) { setY(window, v); }
CGFloat width(const NSWindow& window) { return window.frame().size.width; }
// The origin stays, so the right edge moves: with x 100, going from width 200 to 300 shifts right
// from 300 to 400.
void setWidth(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.size.width = v; });
}
CGFloat height(const NSWindow& window) { return window.frame().size.height; }
void setHeight(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.size.height = v; });
}
CGSize size(const NSWindow& window) { return window.frame().size; }
void setSize(NSWindow& window, CGSize v) {
    update(window, [&](CGRect& f) { f.size = v; });
}
CGPoint origin(const NSWindow& window) { return window.frame().origin; }
void setOrigin(NSWindow& window, CGPoint v) {
    update(window, [&](CGRect& f) { f.origin = v; });
}
CGPoint center(const NSWindow& window) { return {centerX(window), centerY(window)}; }
// Works from the size the window has now: a 200 by 100 window centred on (500, 400) gets the
// origin (400, 350). Resizing afterwards moves the centre away again, so set the size first.
void setCenter(NSWindow& window, CGPoint v) {
    update(window, [&](CGRect& f) {
        f.origin.x = v.x - f.size.width * 0.5;
        f.origin.y = v.y - f.size.height * 0.5;
    });
}
CGFloat centerX(const NSWindow& window) { return window.frame().origin.x + window.frame().size.width * 0.5; }
// The other axis goes through its own centre and back, as the combined
// centre setter does; the round trip can differ from y in the last bit.
void setCenterX(NSWindow& window, CGFloat v) { setCenter(window, {v, centerY(window)}); }
CGFloat centerY(const NSWindow& window) { return window.frame().origin.y + window.frame().size.height * 0.5; }
void setCenterY(NSWindow& window, CGFloat v) { setCenter(window, {centerX(window), v}); }
CGFloat right(const NSWindow& window) { return window.frame().origin.x + window.frame().size.width; }
// Moves the window instead of stretching it: right 500 with width 200 gives x 300.
void setRight(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.origin.x = v - f.size.width; });
}
CGFloat bottom(const NSWindow& window) { return window.frame().origin.y + window.frame().size.height; }
void setBottom(NSWindow& window, CGFloat v) {
    update(window, [&](CGRect& f) { f.origin.y = v - f.size.height; });
}
CGFloat maxX(const NSWindow& window) { return right(window); }
CGFloat maxY(const NSWindow& window) { return bottom(window); }
CGPoint centerPoint(const NSWindow& window) {
    return {window.frame().size.width * 0.5, window.frame().size.height * 0.5};
}

}  // namespace zr
