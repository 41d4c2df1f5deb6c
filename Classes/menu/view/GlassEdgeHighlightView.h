#pragma once
// The content view of a tile card: a faint white rim, brightest at the
// top-left corner and slightly dimmer at the bottom-right, drawn under the
// tile's own subviews. Flipped, layer-backed. Main thread only.

#include <memory>

#include "ZrFlipView/ZrFlipView.h"

class GlassEdgeHighlightView : public ZrFlipView {
public:
    explicit GlassEdgeHighlightView(CGRect frame = CGRectZero);
    static std::shared_ptr<GlassEdgeHighlightView> create(CGRect frame = CGRectZero) {
        return std::make_shared<GlassEdgeHighlightView>(frame);
    }
    std::string className() const override { return "GlassEdgeHighlightView"; }

    // Corner radius of the card in points.
    double radius() const { return radius_; }
    void setRadius(double v) { radius_ = v; }
    // Strength of the highlight, used clamped to 0...1.
    double brightness() const { return brightness_; }
    void setBrightness(double v) { brightness_ = v; }
    // Width of the rim band in points.
    double edgeWidth() const { return edgeWidth_; }
    void setEdgeWidth(double v) { edgeWidth_ = v; }
    // Width of the inner glow band in points.
    double glowWidth() const { return glowWidth_; }
    void setGlowWidth(double v) { glowWidth_ = v; }

    // The rim follows the size, so every layout pass redraws it.
    void layout() override;
    void drawRect(CGRect dirtyRect) override;

private:
    double radius_ = 20.0;
    double brightness_ = 0.95;
    double edgeWidth_ = 0.65;
    double glowWidth_ = 1.5;
};
