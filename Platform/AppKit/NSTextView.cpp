/*
 * Keeps a text with its look and paints it on demand: each setter here stores its value and asks
 * for a redraw, and drawRect reads the stored state.
 */
#include "AppKit/NSTextView.h"

#include "AppKit/NSStringDrawing.h"

void NSTextView::setString(std::string text) {
    string_ = std::move(text);
    setNeedsDisplay(true);
}

void NSTextView::setFont(std::shared_ptr<NSFont> font) {
    // Null is swapped for the default here, so drawing needs no check of its own.
    font_ = font ? std::move(font) : NSFont::systemFontOfSize(NSFont::systemFontSize());
    setNeedsDisplay(true);
}

void NSTextView::setTextColor(std::shared_ptr<NSColor> color) {
    textColor_ = color ? std::move(color) : NSColor::textColor();
    setNeedsDisplay(true);
}

void NSTextView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

void NSTextView::setBackgroundColor(std::shared_ptr<NSColor> color) {
    // Null is kept, and drawRect then fills nothing even with drawsBackground_ on.
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSTextView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    // The fill goes first, as it would cover the text.
    if (drawsBackground_ && backgroundColor_) {
        ctx->CGContext()->setFillColor(backgroundColor_->CGColor());
        ctx->CGContext()->fill(bounds());
    }
    // Wrapped at the full width, as the text is measured with its font alone.
    if (!string_.empty()) drawInRect(string_, bounds(), {font_, textColor_, nullptr});
}
