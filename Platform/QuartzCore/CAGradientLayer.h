#pragma once
// A layer filled with a gradient across its bounds. Points are in the unit
// space of the bounds; for the radial type the start point is the centre
// and the end point's distance from it gives the ellipse's two radii.

#include "QuartzCore/CALayer.h"

using CAGradientLayerType = std::string;
extern const CAGradientLayerType kCAGradientLayerAxial;   // "axial"
extern const CAGradientLayerType kCAGradientLayerRadial;  // "radial"

class CAGradientLayer : public CALayer {
public:
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }
    std::string className() const override { return "CAGradientLayer"; }

    const std::vector<CGColor>& colors() const { return colors_; }
    void setColors(std::vector<CGColor> colors) { setDrawn(colors_, std::move(colors)); }
    // None spreads the colours evenly.
    const std::optional<std::vector<CGFloat>>& locations() const { return locations_; }
    void setLocations(std::optional<std::vector<CGFloat>> l) { setDrawn(locations_, std::move(l)); }
    CGPoint startPoint() const { return start_; }
    void setStartPoint(CGPoint p) { setDrawn(start_, p); }
    CGPoint endPoint() const { return end_; }
    void setEndPoint(CGPoint p) { setDrawn(end_, p); }
    const CAGradientLayerType& type() const { return type_; }
    void setType(CAGradientLayerType t) { setDrawn(type_, std::move(t)); }

protected:
    std::shared_ptr<CALayer> makePresentationCopy() const override;
    void drawOwnContent(CGContext& context) override;

private:
    // Draws the gradient over `rect` into `ctx`.
    void paint(CGContext& ctx, CGRect rect) const;

    // The gradient rendered once at the device resolution and reused while
    // nothing that shapes it changes, as the platform keeps layer contents.
    struct Cache {
        std::vector<CGColor> colors;
        std::optional<std::vector<CGFloat>> locations;
        CGPoint start, end;
        CAGradientLayerType type;
        CGSize size;
        CGFloat scale = 0;
        CGImageRef image;
    };
    Cache cache_;
    std::vector<CGColor> colors_;
    std::optional<std::vector<CGFloat>> locations_;
    CGPoint start_{0.5, 0};
    CGPoint end_{0.5, 1};
    CAGradientLayerType type_ = "axial";
};
