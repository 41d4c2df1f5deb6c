#pragma once
// A box: a content view inset by the content margins, drawn as a rounded
// fill with a border when its type is custom (the only type drawn here),
// and an optional title above the content (no title by default here).

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

enum class NSBoxType : unsigned long { primary = 0, separator = 2, custom = 4 };
enum class NSTitlePosition : unsigned long { noTitle = 0, aboveTop = 1, atTop = 2 };

class NSBox : public NSView {
public:
    explicit NSBox(CGRect frame = CGRectZero);
    std::string className() const override { return "NSBox"; }

    NSBoxType boxType() const { return type_; }
    void setBoxType(NSBoxType type);
    NSTitlePosition titlePosition() const { return titlePosition_; }
    void setTitlePosition(NSTitlePosition p) { titlePosition_ = p; }
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r);
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat w);
    const std::shared_ptr<NSColor>& borderColor() const { return borderColor_; }
    void setBorderColor(std::shared_ptr<NSColor> c);
    const std::shared_ptr<NSColor>& fillColor() const { return fillColor_; }
    void setFillColor(std::shared_ptr<NSColor> c);
    CGSize contentViewMargins() const { return margins_; }
    void setContentViewMargins(CGSize margins);
    // The view that holds the box's content, kept inside the margins.
    const std::shared_ptr<NSView>& contentView();
    void setContentView(std::shared_ptr<NSView> view);

    void layout() override;
    void drawRect(CGRect dirtyRect) override;

private:
    NSBoxType type_ = NSBoxType::primary;
    NSTitlePosition titlePosition_ = NSTitlePosition::noTitle;
    CGFloat cornerRadius_ = 0;
    CGFloat borderWidth_ = 1;
    std::shared_ptr<NSColor> borderColor_ = NSColor::separatorColor();
    std::shared_ptr<NSColor> fillColor_ = NSColor::clearColor();
    CGSize margins_{5, 5};
    std::shared_ptr<NSView> contentView_;
};
