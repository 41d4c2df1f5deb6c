#include "AppKit/NSTextField.h"

#include <cmath>
#include <limits>

std::shared_ptr<NSTextField> NSTextField::labelWithString(std::string text) {
    auto field = std::make_shared<NSTextField>();
    field->setStringValue(std::move(text));
    field->setEditable(false);
    field->setSelectable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setLineBreakMode(NSLineBreakMode::byClipping);
    field->setUsesSingleLineMode(true);
    field->sizeToFit();
    return field;
}

std::shared_ptr<NSTextField> NSTextField::wrappingLabelWithString(std::string text) {
    auto field = std::make_shared<NSTextField>();
    field->setStringValue(std::move(text));
    field->setEditable(false);
    field->setSelectable(true);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setLineBreakMode(NSLineBreakMode::byWordWrapping);
    field->setWraps(true);
    field->sizeToFit();
    return field;
}

void NSTextField::setTextColor(std::shared_ptr<NSColor> color) {
    textColor_ = color ? std::move(color) : NSColor::labelColor();
    setNeedsDisplay(true);
}

void NSTextField::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSTextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setBezeled(bool on) {
    bezeled_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setPlaceholderString(std::string s) {
    placeholder_ = std::move(s);
    setNeedsDisplay(true);
}

void NSTextField::setLineBreakMode(NSLineBreakMode mode) {
    lineBreakMode_ = mode;
    // As on the platform, a wrapping mode makes the cell wrap and a
    // truncating or clipping one makes it keep to one line.
    wraps_ = mode == NSLineBreakMode::byWordWrapping || mode == NSLineBreakMode::byCharWrapping;
    setNeedsDisplay(true);
}

void NSTextField::setMaximumNumberOfLines(long lines) {
    maximumNumberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay(true);
}

void NSTextField::setUsesSingleLineMode(bool on) {
    singleLine_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setWraps(bool on) {
    wraps_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setTruncatesLastVisibleLine(bool on) {
    truncatesLastVisibleLine_ = on;
    setNeedsDisplay(true);
}

CTTextStyle NSTextField::textStyle(bool placeholder) const {
    NSStringAttributes a;
    a.font = font();
    a.foregroundColor = placeholder ? NSColor::tertiaryLabelColor() : textColor_;
    CTTextStyle style = NSTextStyleForAttributes(a);
    style.alignment = alignment();
    bool oneLine = singleLine_ || !wraps_;
    style.lineBreakMode = oneLine && (lineBreakMode_ == NSLineBreakMode::byWordWrapping ||
                                      lineBreakMode_ == NSLineBreakMode::byCharWrapping)
                              ? NSLineBreakMode::byClipping
                              : lineBreakMode_;
    if (oneLine) {
        style.maximumNumberOfLines = 1;
    } else {
        // Lines never exceed what an int counts.
        style.maximumNumberOfLines = maximumNumberOfLines_ > 100000 ? 100000 : static_cast<int>(maximumNumberOfLines_);
        style.truncatesLastVisibleLine = truncatesLastVisibleLine_;
    }
    return style;
}

CGSize NSTextField::sizeThatFits(CGSize size) const {
    bool placeholder = displayedString().empty();
    const std::string& text = placeholder ? placeholder_ : displayedString();
    CGFloat limit = size.width > 0 ? size.width : preferredMaxLayoutWidth_;
    CGFloat textWidth = limit > 2 * kHorizontalPadding && std::isfinite(limit) ? limit - 2 * kHorizontalPadding : 0;
    CTTextLayout layout(text.empty() ? std::string(" ") : text, textStyle(placeholder),
                        (singleLine_ || !wraps_) ? 0 : textWidth);
    CGSize s = layout.size();
    CGFloat width = text.empty() ? 0 : s.width;
    return {std::ceil(width + 2 * kHorizontalPadding), std::ceil(s.height)};
}

void NSTextField::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    if (drawsBackground_ && backgroundColor_) {
        cg.setFillColor(backgroundColor_->CGColor());
        cg.fill(bounds());
    }
    if (bezeled_) {
        cg.setLineWidth(1);
        cg.setStrokeColor(NSColor::separatorColor()->CGColor());
        cg.stroke(CGRectInset(bounds(), 0.5, 0.5));
    }
    bool placeholder = displayedString().empty();
    const std::string& text = placeholder ? placeholder_ : displayedString();
    if (text.empty()) return;
    CGRect box = CGRectInset(bounds(), kHorizontalPadding, 0);
    if (box.size.width <= 0) return;
    CTTextLayout layout(text, textStyle(placeholder),
                        (singleLine_ || !wraps_) && lineBreakMode_ == NSLineBreakMode::byClipping ? 0 : box.size.width);
    cg.saveGState();
    cg.clip(bounds());
    layout.draw(cg, box);
    cg.restoreGState();
}
