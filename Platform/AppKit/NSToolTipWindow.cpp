/*
 * Shows a tool tip as a small borderless panel sized to its text. Text passes through sizeForText
 * to get the window's size, then through frameKeptOnScreen to get its place, and the content view
 * draws it. Measuring and drawing share one font and one padding, so the text fits the card. Build
 * windows with make: it fills view_, which setText relies on.
 */
#include "AppKit/NSToolTipWindow.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSStringDrawing.h"

namespace {

constexpr CGFloat kCornerRadius = 3;

NSStringAttributes tipAttributes(std::shared_ptr<NSColor> colour) {
    NSStringAttributes a;
    a.font = NSFont::systemFontOfSize(NSToolTipWindow::kFontSize);
    a.foregroundColor = std::move(colour);
    return a;
}

}  // namespace

// Draws the card and the text; the window's appearance resolves the colours.
class NSToolTipView : public NSView {
public:
    NSToolTipView(CGRect frame, std::string text) : NSView(frame), text_(std::move(text)) {}
    std::string className() const override { return "NSToolTipView"; }
    bool isFlipped() const override { return true; }

    void setText(std::string text) {
        text_ = std::move(text);
        setNeedsDisplay(true);
    }

    void drawRect(CGRect) override {
        auto ctx = NSGraphicsContext::currentContext()->CGContext();
        CGRect b = bounds();
        CGPath card;
        // The half-point inset keeps the one-point border, which straddles the path, wholly inside
        // the bounds.
        card.addRoundedRect(CGRectInset(b, 0.5, 0.5), kCornerRadius, kCornerRadius);
        ctx->addPath(card);
        ctx->setFillColor(NSColor::windowBackgroundColor()->CGColor());
        ctx->fillPath();
        // Filling uses up the current path, so it is added again for the stroke, which comes
        // second to lie over the fill.
        ctx->addPath(card);
        ctx->setStrokeColor(NSColor::separatorColor()->CGColor());
        ctx->setLineWidth(1);
        ctx->strokePath();
        drawInRect(text_,
                   CGRectInset(b, NSToolTipWindow::kHorizontalPadding, NSToolTipWindow::kVerticalPadding),
                   tipAttributes(NSColor::labelColor()));
    }

private:
    std::string text_;
};

CGSize NSToolTipWindow::sizeForText(const std::string& text) {
    // Measuring needs the font but no colour, hence the null.
    auto attributes = tipAttributes(nullptr);
    CGSize line = sizeWithAttributes(text, attributes);
    CGSize textSize = line;
    if (line.width > kMaximumTextWidth)
        textSize = boundingRectWithSize(text, {kMaximumTextWidth, 0}, NSStringDrawingUsesLineFragmentOrigin,
                                        attributes)
                       .size;
    // Rounding up keeps a fraction of a point from cutting the text: 120.4 by 13.2 becomes 121 +
    // 10 by 14 + 6, so 131 by 20.
    return {std::ceil(std::min(textSize.width, kMaximumTextWidth)) + 2 * kHorizontalPadding,
            std::ceil(textSize.height) + 2 * kVerticalPadding};
}

NSToolTipWindow::NSToolTipWindow(CGRect frame, std::string text)
    : NSPanel(frame, NSWindowStyleMaskBorderless), text_(std::move(text)) {}

std::shared_ptr<NSToolTipWindow> NSToolTipWindow::make(const std::string& text, CGPoint topLeft) {
    CGSize size = sizeForText(text);
    // Screen y grows upwards, so the origin lies one height below the top: top 500 and height 20
    // give y = 480.
    CGRect frame = NSScreen::frameKeptOnScreen({{topLeft.x, topLeft.y - size.height}, size}, topLeft);
    auto window = std::make_shared<NSToolTipWindow>(frame, text);
    // At the pop-up level the window system places it where it is told,
    // without decoration or focus.
    window->setLevel(NSPopUpMenuWindowLevel);
    // With a clear, non-opaque window the corners outside the rounded card show what lies behind.
    window->setOpaque(false);
    window->setHasShadow(false);
    window->setBackgroundColor(NSColor::clearColor());
    window->setIgnoresMouseEvents(true);
    window->view_ = std::make_shared<NSToolTipView>(CGRect{{0, 0}, size}, text);
    window->setContentView(window->view_);
    return window;
}

void NSToolTipWindow::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    CGSize size = sizeForText(text);
    CGRect old = frame();
    CGPoint topLeft{old.origin.x, CGRectGetMaxY(old)};
    setFrame(NSScreen::frameKeptOnScreen({{topLeft.x, topLeft.y - size.height}, size}, topLeft), true);
    view_->setText(text);
}
