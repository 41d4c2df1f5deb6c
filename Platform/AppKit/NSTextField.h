#pragma once
// Text fields as labels: one line that truncates or wraps over a limited
// number of lines, with the colour, font and alignment given, a placeholder
// when empty, and the size that shows the text (plus the cell's padding).

#include <memory>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSControl.h"
#include "CoreText/CTTextLayout.h"

class NSTextField : public NSControl {
public:
    // A single-line label: not editable, not selectable, no bezel or background.
    static std::shared_ptr<NSTextField> labelWithString(std::string text);
    // A label that wraps by words, selectable as on the platform.
    static std::shared_ptr<NSTextField> wrappingLabelWithString(std::string text);
    using NSControl::NSControl;
    std::string className() const override { return "NSTextField"; }

    // Room the cell keeps on the left and right of its text.
    static constexpr CGFloat kHorizontalPadding = 2;

    const std::shared_ptr<NSColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<NSColor> color);
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string s);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    long maximumNumberOfLines() const { return maximumNumberOfLines_; }
    void setMaximumNumberOfLines(long lines);
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool on);
    // The cell's wrapping and last-line truncation.
    bool wraps() const { return wraps_; }
    void setWraps(bool on);
    bool truncatesLastVisibleLine() const { return truncatesLastVisibleLine_; }
    void setTruncatesLastVisibleLine(bool on);
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat w) { preferredMaxLayoutWidth_ = w; }

    // The size that shows the text within `size.width` (0: no limit; else
    // preferredMaxLayoutWidth when set), rounded up to whole points.
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect dirtyRect) override;

protected:
    // What the field shows: its text (a secure field overrides this).
    virtual std::string displayedString() const { return stringValue(); }
    CTTextStyle textStyle(bool placeholder) const;

private:
    std::shared_ptr<NSColor> textColor_ = NSColor::labelColor();
    std::shared_ptr<NSColor> backgroundColor_;
    bool drawsBackground_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    bool bezeled_ = true;
    std::string placeholder_;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byClipping;
    long maximumNumberOfLines_ = 0;
    bool singleLine_ = false;
    bool wraps_ = false;
    bool truncatesLastVisibleLine_ = false;
    CGFloat preferredMaxLayoutWidth_ = 0;
};
