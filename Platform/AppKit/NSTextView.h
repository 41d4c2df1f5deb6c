#pragma once
// A text view that shows a text of several lines: wrapped to its width,
// from its top (it is flipped), in one font and colour, over its
// background when it draws one. It shows text only: typing into a text
// view is not offered (the field editor of text fields is NSText). Main
// thread only.

#include <memory>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSView.h"

class NSTextView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSTextView"; }
    bool isFlipped() const override { return true; }

    const std::string& string() const { return string_; }
    void setString(std::string text);
    // The system font of the standard size when set to none.
    const std::shared_ptr<NSFont>& font() const { return font_; }
    void setFont(std::shared_ptr<NSFont> font);
    const std::shared_ptr<NSColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<NSColor> color);
    bool isEditable() const { return editable_; }
    // Only false is meaningful: the view never takes typing.
    void setEditable(bool on) { editable_ = on; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);

    void drawRect(CGRect dirtyRect) override;

private:
    std::string string_;
    std::shared_ptr<NSFont> font_ = NSFont::systemFontOfSize(NSFont::systemFontSize());
    std::shared_ptr<NSColor> textColor_ = NSColor::textColor();
    std::shared_ptr<NSColor> backgroundColor_ = NSColor::colorWithName(std::nullopt, [](const auto& a) {
        return NSColor::colorWithWhite(a && a->isDark() ? 0.12 : 1, 1);
    });
    bool editable_ = true;
    bool drawsBackground_ = true;
};
