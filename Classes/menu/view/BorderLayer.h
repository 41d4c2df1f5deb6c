#pragma once
// A layer with a radial gradient fill and a thin left-to-right gradient
// border, both derived from one colour; the colours are applied again
// whenever the system switches between light and dark. Buttons and rows
// use it. Main thread only.

#include <memory>

#include "AppKit/NSColor.h"
#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CALayer.h"

class BorderLayer : public CALayer {
public:
    BorderLayer();
    ~BorderLayer() override;
    // A set-up layer (sublayers, colours, theme observation).
    static std::shared_ptr<BorderLayer> create();
    std::string className() const override { return "BorderLayer"; }

    // Base colour of fill and border; assigning applies the colours.
    const std::shared_ptr<NSColor>& color() const { return color_; }
    void setColor(std::shared_ptr<NSColor> color);
    // Flat style only: a stronger fill, from the next application on.
    bool isHighlighted() const { return isHighlighted_; }
    void setIsHighlighted(bool on) { isHighlighted_ = on; }
    // Gradient style (true) or flat style (false); assigning applies the colours.
    bool isGradient() const { return isGradient_; }
    void setIsGradient(bool on);
    // Flat style only: the border's start as faint as its end, from the
    // next application on.
    bool isSameColor() const { return isSameColor_; }
    void setIsSameColor(bool on) { isSameColor_ = on; }

    virtual void setup();
    // Applies the colours under the application's effective appearance.
    virtual void updateColor();

    const std::shared_ptr<CAGradientLayer>& bgLayer();
    const std::shared_ptr<CAGradientLayer>& borderLayer();
    const std::shared_ptr<CALayer>& borderMaskLayer();

    // Rounds the fill and the border line too.
    void setCornerRadius(CGFloat radius) override;
    void layoutSublayers() override;

protected:
    std::shared_ptr<CALayer> makePresentationCopy() const override;

private:
    void applyColors();

    std::shared_ptr<NSColor> color_;
    bool isHighlighted_ = false;
    bool isGradient_ = true;
    bool isSameColor_ = false;
    bool observesTheme_ = false;
    std::shared_ptr<CAGradientLayer> bgLayer_;
    std::shared_ptr<CAGradientLayer> borderLayer_;
    std::shared_ptr<CALayer> borderMaskLayer_;
};
