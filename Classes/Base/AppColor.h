/*
 * Gathers a theme's colours in one AppColor, which holds three lists of small colour objects and
 * one common configuration. Readers go from AppColor to a list element or to the configuration and
 * from there to a colour or number. Setters replace the stored value and tell nobody, so a view
 * that has already read a colour must read it again. Nothing here checks its input or locks.
 */
#pragma once
// One visual theme's colour set: background gradients, menu colours, scan
// colours and the values the theme shares (gradient points, shadows, line
// widths). Plain value holders, owned through shared_ptr.

#include <memory>
#include <vector>

#include "AppKit/NSColor.h"
#include "CoreGraphics/CGGeometry.h"

using NSColorPtr = std::shared_ptr<NSColor>;

// A background gradient (the name is spelled so throughout the program).
class AppBackgroudColor {
public:
    // Takes the pointers by value and moves them in, so the colour objects are shared with the
    // caller, not copied. A null pointer is stored as it is and returned by the getter.
    AppBackgroudColor(NSColorPtr start, NSColorPtr end) : start_(std::move(start)), end_(std::move(end)) {}
    // Returns a reference to the member: after setStart() it shows the new colour. Copy the
    // pointer to keep the old one.
    const NSColorPtr& start() const { return start_; }
    void setStart(NSColorPtr color) { start_ = std::move(color); }
    const NSColorPtr& end() const { return end_; }
    void setEnd(NSColorPtr color) { end_ = std::move(color); }

private:
    NSColorPtr start_;
    NSColorPtr end_;
};

// Holds a single colour; the gradient's start and end points are in AppColorCommonConfig and so
// are common to all entries of a theme's menu list.
class AppMenuColor {
public:
    explicit AppMenuColor(NSColorPtr color) : color_(std::move(color)) {}
    const NSColorPtr& color() const { return color_; }
    void setColor(NSColorPtr color) { color_ = std::move(color); }

private:
    NSColorPtr color_;
};

// Keeps the alphas apart from the three colours and never combines them, so a reader has to apply
// the alpha itself. The values are stored without clamping.
class AppScanColor {
public:
    // The four alphas share one type, so the compiler accepts them in a wrong order: centre and
    // border first, then the same pair for the highlight.
    AppScanColor(NSColorPtr background, NSColorPtr highlight, NSColorPtr border, CGFloat centerAlpha,
                 CGFloat borderAlpha, CGFloat highlightCenterAlpha, CGFloat highlightBorderAlpha)
        : background_(std::move(background)), highlight_(std::move(highlight)), border_(std::move(border)),
          centerAlpha_(centerAlpha), borderAlpha_(borderAlpha), highlightCenterAlpha_(highlightCenterAlpha),
          highlightBorderAlpha_(highlightBorderAlpha) {}
    const NSColorPtr& background() const { return background_; }
    void setBackground(NSColorPtr color) { background_ = std::move(color); }
    const NSColorPtr& highlight() const { return highlight_; }
    void setHighlight(NSColorPtr color) { highlight_ = std::move(color); }
    const NSColorPtr& border() const { return border_; }
    void setBorder(NSColorPtr color) { border_ = std::move(color); }
    CGFloat centerAlpha() const { return centerAlpha_; }
    void setCenterAlpha(CGFloat alpha) { centerAlpha_ = alpha; }
    CGFloat borderAlpha() const { return borderAlpha_; }
    void setBorderAlpha(CGFloat alpha) { borderAlpha_ = alpha; }
    CGFloat highlightCenterAlpha() const { return highlightCenterAlpha_; }
    void setHighlightCenterAlpha(CGFloat alpha) { highlightCenterAlpha_ = alpha; }
    CGFloat highlightBorderAlpha() const { return highlightBorderAlpha_; }
    void setHighlightBorderAlpha(CGFloat alpha) { highlightBorderAlpha_ = alpha; }

private:
    NSColorPtr background_;
    NSColorPtr highlight_;
    NSColorPtr border_;
    CGFloat centerAlpha_;
    CGFloat borderAlpha_;
    CGFloat highlightCenterAlpha_;
    CGFloat highlightBorderAlpha_;
};

// Keeps its settings in one Values struct, so that the constructor takes a single argument with
// named fields instead of nine in a row. A new setting needs a field there and an accessor pair
// here.
class AppColorCommonConfig {
public:
    // An aggregate: fields left out of a braced initialiser become zero or null, whereas a Values
    // declared without braces leaves its CGFloat fields indeterminate. Inserting a field in the
    // middle shifts the meaning of positional initialisers.
    struct Values {
        CGPoint menuGradientStartPoint;
        CGPoint menuGradientEndPoint;
        NSColorPtr scanBorderShadowColor;
        CGFloat scanBorderShadowBlurRadius;
        CGFloat scanBorderLineWidth;
        NSColorPtr scanProgressShadowColor;
        CGFloat scanProgressShadowBlurRadius;
        CGFloat scanProgressLineWidth;
        NSColorPtr userCenterBackgroundColor;
    };
    // Works on its own copy of the struct, so later changes to the caller's Values have no effect
    // here; the NSColor objects behind the pointers remain shared.
    explicit AppColorCommonConfig(Values values) : v_(std::move(values)) {}

    // Points and widths are returned by value, so unlike the colour getters' references they do
    // not follow a later setter call.
    CGPoint menuGradientStartPoint() const { return v_.menuGradientStartPoint; }
    void setMenuGradientStartPoint(CGPoint point) { v_.menuGradientStartPoint = point; }
    CGPoint menuGradientEndPoint() const { return v_.menuGradientEndPoint; }
    void setMenuGradientEndPoint(CGPoint point) { v_.menuGradientEndPoint = point; }
    const NSColorPtr& scanBorderShadowColor() const { return v_.scanBorderShadowColor; }
    void setScanBorderShadowColor(NSColorPtr color) { v_.scanBorderShadowColor = std::move(color); }
    CGFloat scanBorderShadowBlurRadius() const { return v_.scanBorderShadowBlurRadius; }
    void setScanBorderShadowBlurRadius(CGFloat radius) { v_.scanBorderShadowBlurRadius = radius; }
    CGFloat scanBorderLineWidth() const { return v_.scanBorderLineWidth; }
    void setScanBorderLineWidth(CGFloat width) { v_.scanBorderLineWidth = width; }
    const NSColorPtr& scanProgressShadowColor() const { return v_.scanProgressShadowColor; }
    void setScanProgressShadowColor(NSColorPtr color) { v_.scanProgressShadowColor = std::move(color); }
    CGFloat scanProgressShadowBlurRadius() const { return v_.scanProgressShadowBlurRadius; }
    void setScanProgressShadowBlurRadius(CGFloat radius) { v_.scanProgressShadowBlurRadius = radius; }
    CGFloat scanProgressLineWidth() const { return v_.scanProgressLineWidth; }
    void setScanProgressLineWidth(CGFloat width) { v_.scanProgressLineWidth = width; }
    const NSColorPtr& userCenterBackgroundColor() const { return v_.userCenterBackgroundColor; }
    void setUserCenterBackgroundColor(NSColorPtr color) { v_.userCenterBackgroundColor = std::move(color); }

private:
    Values v_;
};

// Copying an AppColor copies pointers only: both copies then refer to the same colour objects and
// the same configuration, and a change made inside one of these shows in both.
class AppColor {
public:
    // The lists may be empty and need not have equal lengths; code that uses one index for several
    // of them must check each list's size.
    AppColor(std::vector<std::shared_ptr<AppBackgroudColor>> backgroundColors,
             std::vector<std::shared_ptr<AppMenuColor>> menuColors,
             std::vector<std::shared_ptr<AppScanColor>> scanColors, std::shared_ptr<AppColorCommonConfig> commonConfig)
        : backgroundColors_(std::move(backgroundColors)), menuColors_(std::move(menuColors)),
          scanColors_(std::move(scanColors)), commonConfig_(std::move(commonConfig)) {}

    // The list is read-only but its elements are not: calling setStart() on an element changes the
    // theme in place for each holder of that element.
    const std::vector<std::shared_ptr<AppBackgroudColor>>& backgroundColors() const { return backgroundColors_; }
    // Replaces the whole list and leaves the old elements unchanged for others who hold them.
    // Iterators and element references taken from the getter earlier are no longer valid.
    void setBackgroundColors(std::vector<std::shared_ptr<AppBackgroudColor>> colors) { backgroundColors_ = std::move(colors); }
    const std::vector<std::shared_ptr<AppMenuColor>>& menuColors() const { return menuColors_; }
    void setMenuColors(std::vector<std::shared_ptr<AppMenuColor>> colors) { menuColors_ = std::move(colors); }
    const std::vector<std::shared_ptr<AppScanColor>>& scanColors() const { return scanColors_; }
    void setScanColors(std::vector<std::shared_ptr<AppScanColor>> colors) { scanColors_ = std::move(colors); }
    // Null when the constructor or setter was given null, so check it before use if the theme's
    // origin does not rule that out.
    const std::shared_ptr<AppColorCommonConfig>& commonConfig() const { return commonConfig_; }
    void setCommonConfig(std::shared_ptr<AppColorCommonConfig> config) { commonConfig_ = std::move(config); }

private:
    std::vector<std::shared_ptr<AppBackgroudColor>> backgroundColors_;
    std::vector<std::shared_ptr<AppMenuColor>> menuColors_;
    std::vector<std::shared_ptr<AppScanColor>> scanColors_;
    std::shared_ptr<AppColorCommonConfig> commonConfig_;
};
