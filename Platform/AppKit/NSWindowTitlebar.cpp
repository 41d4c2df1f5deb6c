/*
 * Draws the round title bar buttons and lights them as a group. The title bar view keeps one
 * tracking area around the union of its buttons' frames; entering or leaving it sets the hover
 * flag on each button, and a changed flag asks for a redraw. Drawing then chooses colours and
 * glyph from the button's kind, its enabled state, the window's key state and that flag.
 */
#include "AppKit/NSWindowTitlebar.h"

#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSTrackingArea.h"

namespace {

CGColor rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

}  // namespace

NSWindowStandardButton::NSWindowStandardButton(NSWindowButton kind) : NSButton(CGRectZero), kind_(kind) {
    // drawRect paints the whole disc and rim itself, so the button's own border must stay off.
    setBordered(false);
}

void NSWindowStandardButton::setHovered(bool on) {
    if (on == hovered_) return;
    hovered_ = on;
    setNeedsDisplay(true);
}

void NSWindowStandardButton::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    auto w = window();
    // Under the pointer the row shows what it does even in a window that
    // is not key.
    bool glyph = isEnabled() && hovered_;
    // Wider than glyph: a key window colours its buttons without the pointer, but shows no marks.
    // A disabled button stays grey in either case.
    bool lit = isEnabled() && ((w && w->isKeyWindow()) || hovered_);
    CGColor fill{0.55, 0.55, 0.55, 0.55}, mark{};
    switch (kind_) {
        case NSWindowButton::closeButton: fill = rgb(255, 95, 86), mark = rgb(118, 52, 51); break;
        case NSWindowButton::miniaturizeButton: fill = rgb(255, 189, 46), mark = rgb(153, 88, 1); break;
        case NSWindowButton::zoomButton: fill = rgb(39, 201, 63), mark = rgb(1, 100, 0); break;
    }
    if (!lit) fill = {0.55, 0.55, 0.55, 0.55};
    CGRect b = bounds();
    cg.setFillColor(fill);
    // The stroke below reaches 0.25 to each side of its path, so the 0.5 inset keeps the rim
    // inside the bounds.
    cg.fillEllipse(CGRectInset(b, 0.5, 0.5));
    cg.setStrokeColor({0, 0, 0, 0.18});
    cg.setLineWidth(0.5);
    cg.strokeEllipse(CGRectInset(b, 0.5, 0.5));
    if (!glyph) return;

    CGFloat W = b.size.width, H = b.size.height;
    // Turns fractions of the bounds into points, so the glyphs scale with the button: for a 14 by
    // 14 button at the origin, at(0.3, 0.7) is (4.2, 9.8).
    auto at = [&](CGFloat fx, CGFloat fy) { return CGPoint{b.origin.x + fx * W, b.origin.y + fy * H}; };
    cg.setStrokeColor(mark);
    cg.setFillColor(mark);
    switch (kind_) {
        case NSWindowButton::closeButton:
            cg.setLineWidth(1.5);
            cg.strokeLineSegments({at(0.3, 0.3), at(0.7, 0.7), at(0.7, 0.3), at(0.3, 0.7)});
            break;
        case NSWindowButton::miniaturizeButton:
            cg.setLineWidth(1.5);
            cg.strokeLineSegments({at(0.22, 0.5), at(0.78, 0.5)});
            break;
        case NSWindowButton::zoomButton: {
            // Outward arrows, or inward ones while the window fills the screen.
            bool full = w && (w->styleMask() & NSWindowStyleMaskFullScreen);
            auto triangle = [&](CGPoint a, CGPoint c, CGPoint d) {
                cg.beginPath();
                cg.addLines({a, c, d});
                cg.closePath();
                cg.fillPath();
            };
            if (full) {
                // Each triangle has its right angle at its first point. Here these corners lie
                // 0.04 from the centre on both axes, so the arrows point inward; in the other
                // branch they lie 0.22 away and point outward.
                triangle(at(0.46, 0.54), at(0.16, 0.54), at(0.46, 0.84));
                triangle(at(0.54, 0.46), at(0.84, 0.46), at(0.54, 0.16));
            } else {
                triangle(at(0.28, 0.72), at(0.28, 0.42), at(0.58, 0.72));
                triangle(at(0.72, 0.28), at(0.72, 0.58), at(0.42, 0.28));
            }
            break;
        }
    }
}

void NSTitlebarView::updateTrackingAreas() {
    NSView::updateTrackingAreas();
    for (const auto& area : trackingAreas()) removeTrackingArea(area);
    // The union must start from the null rectangle, which adds nothing. Frames spanning x 8 to 20
    // and 28 to 40 give 8 to 40, while starting from CGRectZero would stretch the row back to 0.
    CGRect row = CGRectNull;
    for (auto& sub : subviews())
        if (std::dynamic_pointer_cast<NSWindowStandardButton>(sub)) row = CGRectUnion(row, sub->frame());
    // With no buttons there is nothing to track, and self() below needs a shared owner.
    if (CGRectIsNull(row) || weak_from_this().expired()) return;
    addTrackingArea(std::make_shared<NSTrackingArea>(row, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways,
                                                     self<NSTitlebarView>()));
}

void NSTitlebarView::mouseEntered(const std::shared_ptr<NSEvent>&) { hoverButtons(true); }

void NSTitlebarView::mouseExited(const std::shared_ptr<NSEvent>&) { hoverButtons(false); }

void NSTitlebarView::hoverButtons(bool on) {
    for (auto& sub : subviews())
        if (auto button = std::dynamic_pointer_cast<NSWindowStandardButton>(sub)) button->setHovered(on);
}
