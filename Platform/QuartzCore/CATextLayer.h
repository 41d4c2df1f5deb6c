#pragma once
// A layer that draws one string in its bounds with a font, a colour, an
// alignment and truncation or wrapping, through Pango.

#include "CoreText/CTTextLayout.h"
#include "QuartzCore/CALayer.h"

using CATextLayerAlignmentMode = std::string;
extern const CATextLayerAlignmentMode kCAAlignmentNatural;    // "natural"
extern const CATextLayerAlignmentMode kCAAlignmentLeft;       // "left"
extern const CATextLayerAlignmentMode kCAAlignmentRight;      // "right"
extern const CATextLayerAlignmentMode kCAAlignmentCenter;     // "center"
extern const CATextLayerAlignmentMode kCAAlignmentJustified;  // "justified"
using CATextLayerTruncationMode = std::string;
extern const CATextLayerTruncationMode kCATruncationNone;    // "none"
extern const CATextLayerTruncationMode kCATruncationStart;   // "start"
extern const CATextLayerTruncationMode kCATruncationEnd;     // "end"
extern const CATextLayerTruncationMode kCATruncationMiddle;  // "middle"

class CATextLayer : public CALayer {
public:
    static std::shared_ptr<CATextLayer> layer() { return std::make_shared<CATextLayer>(); }
    std::string className() const override { return "CATextLayer"; }

    const std::string& string() const { return string_; }
    void setString(std::string s) { setDrawn(string_, std::move(s)); }
    // The face; its size is replaced by fontSize when drawn.
    const CTFontSpec& font() const { return font_; }
    void setFont(CTFontSpec f) { setDrawn(font_, std::move(f)); }
    CGFloat fontSize() const { return fontSize_; }
    void setFontSize(CGFloat s) { setDrawn(fontSize_, s); }
    // White unless set, as on the platform.
    CGColorRef foregroundColor() const { return foreground_; }
    void setForegroundColor(CGColorRef c) { setDrawn(foreground_, c); }
    const CATextLayerAlignmentMode& alignmentMode() const { return alignment_; }
    void setAlignmentMode(CATextLayerAlignmentMode m) { setDrawn(alignment_, std::move(m)); }
    const CATextLayerTruncationMode& truncationMode() const { return truncation_; }
    void setTruncationMode(CATextLayerTruncationMode m) { setDrawn(truncation_, std::move(m)); }
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool on) { setDrawn(wrapped_, on); }
    // The style the string is drawn with.
    CTTextStyle textStyle() const;

protected:
    std::shared_ptr<CALayer> makePresentationCopy() const override;
    void drawOwnContent(CGContext& context) override;

private:
    // The last layout, reused while string, style and width stay the same.
    struct Cache {
        std::string string;
        CTTextStyle style;
        CGFloat width = 0;
        std::shared_ptr<CTTextLayout> layout;
    };
    std::shared_ptr<CTTextLayout> layoutFor(const CTTextStyle& style, CGFloat width);

    Cache cache_;
    std::string string_;
    CTFontSpec font_ = CTSystemFontSpec(36);
    CGFloat fontSize_ = 36;
    CGColorRef foreground_ = CGColor{1, 1, 1, 1};
    CATextLayerAlignmentMode alignment_ = "natural";
    CATextLayerTruncationMode truncation_ = "none";
    bool wrapped_ = false;
};
