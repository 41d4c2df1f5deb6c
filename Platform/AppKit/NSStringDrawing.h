#pragma once
// Measuring and drawing strings with attributes (font, colour, paragraph
// style) in the current graphics context, through Pango. A point or
// rectangle names the text's top-left corner in a flipped context and its
// bottom-left corner in an unflipped one, as on the platform.

#include <memory>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "CoreText/CTTextLayout.h"

class NSParagraphStyle : public NSObject {
public:
    static std::shared_ptr<NSParagraphStyle> defaultParagraphStyle();
    std::string className() const override { return "NSParagraphStyle"; }
    NSTextAlignment alignment() const { return alignment_; }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }

protected:
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byWordWrapping;
};

class NSMutableParagraphStyle : public NSParagraphStyle {
public:
    std::string className() const override { return "NSMutableParagraphStyle"; }
    void setAlignment(NSTextAlignment a) { alignment_ = a; }
    void setLineBreakMode(NSLineBreakMode m) { lineBreakMode_ = m; }
};

// The attributes the programs give strings: NSFontAttributeName,
// NSForegroundColorAttributeName and NSParagraphStyleAttributeName.
struct NSStringAttributes {
    std::shared_ptr<NSFont> font;                      // system font of 12 points when none
    std::shared_ptr<NSColor> foregroundColor;          // black when none
    std::shared_ptr<NSParagraphStyle> paragraphStyle;  // the default style when none
};

enum NSStringDrawingOptions : unsigned {
    NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
    NSStringDrawingUsesFontLeading = 1 << 1,
    NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
};

// The style a string is laid out with (colour resolved for drawing now).
CTTextStyle NSTextStyleForAttributes(const NSStringAttributes& attributes);

CGSize sizeWithAttributes(const std::string& string, const NSStringAttributes& attributes);
// With NSStringDrawingUsesLineFragmentOrigin the text wraps at size.width;
// otherwise it is measured as one line. Sizes are not rounded.
CGRect boundingRectWithSize(const std::string& string, CGSize size, unsigned options,
                            const NSStringAttributes& attributes);
void drawAtPoint(const std::string& string, CGPoint point, const NSStringAttributes& attributes);
void drawInRect(const std::string& string, CGRect rect, const NSStringAttributes& attributes);

// A string with one set of attributes over all of it.
class NSAttributedString : public NSObject {
public:
    NSAttributedString(std::string string, NSStringAttributes attributes)
        : string_(std::move(string)), attributes_(std::move(attributes)) {}
    std::string className() const override { return "NSAttributedString"; }
    const std::string& string() const { return string_; }
    const NSStringAttributes& attributes() const { return attributes_; }
    std::size_t length() const;
    CGSize size() const { return sizeWithAttributes(string_, attributes_); }
    CGRect boundingRectWithSize(CGSize size, unsigned options) const {
        return ::boundingRectWithSize(string_, size, options, attributes_);
    }
    void drawAtPoint(CGPoint p) const { ::drawAtPoint(string_, p, attributes_); }
    void drawInRect(CGRect r) const { ::drawInRect(string_, r, attributes_); }

private:
    std::string string_;
    NSStringAttributes attributes_;
};
