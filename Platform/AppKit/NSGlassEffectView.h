#pragma once
// Glass: a view that shows its content view over a translucent rounded
// material, and the container that groups glass views. There is no
// refraction here: the glass paints a translucent fill of its geometry
// (corner radius, optional tint) under the content, like the visual-effect
// view. Main thread only.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

enum class NSGlassEffectViewStyle : long { regular = 0, clear = 1 };

class NSGlassEffectView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSGlassEffectView"; }

    // The view shown on the glass; it fills the glass and follows its size.
    const std::shared_ptr<NSView>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<NSView> view);
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat radius);
    // Colours the glass; none leaves it neutral.
    const std::shared_ptr<NSColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<NSColor> color);
    NSGlassEffectViewStyle style() const { return style_; }
    void setStyle(NSGlassEffectViewStyle style);

    // The fill for `style` under a dark or light appearance, before any tint.
    static CGColor glassColor(NSGlassEffectViewStyle style, bool dark);
    void drawRect(CGRect dirtyRect) override;

private:
    std::shared_ptr<NSView> contentView_;
    CGFloat cornerRadius_ = 0;
    std::shared_ptr<NSColor> tintColor_;
    NSGlassEffectViewStyle style_ = NSGlassEffectViewStyle::regular;
};

// Groups glass views so that glass close together merges; here it holds
// its content view and draws nothing of its own.
class NSGlassEffectContainerView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSGlassEffectContainerView"; }

    const std::shared_ptr<NSView>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<NSView> view);
    // The distance within which glass views merge.
    CGFloat spacing() const { return spacing_; }
    void setSpacing(CGFloat spacing) { spacing_ = spacing; }

private:
    std::shared_ptr<NSView> contentView_;
    CGFloat spacing_ = 0;
};
