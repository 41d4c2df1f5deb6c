#pragma once
// A ring showing a fraction between 0 and 1 over a faint full-circle
// track; it starts at twelve o'clock and grows clockwise. Assigning a field
// does not redraw: callers mark the view as needing display. Main thread
// only.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

class ProgressCircleView : public NSView {
public:
    explicit ProgressCircleView(CGRect frame = CGRectZero);
    static std::shared_ptr<ProgressCircleView> create(CGRect frame = CGRectZero) {
        return std::make_shared<ProgressCircleView>(frame);
    }
    std::string className() const override { return "ProgressCircleView"; }

    double progress() const { return progress_; }
    void setProgress(double v) { progress_ = v; }
    // Stroke width of track and ring in points.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double v) { lineWidth_ = v; }
    const std::shared_ptr<NSColor>& progressColor() const { return progressColor_; }
    void setProgressColor(std::shared_ptr<NSColor> c) { progressColor_ = std::move(c); }

    // The track's colour depends on the appearance.
    void viewDidChangeEffectiveAppearance() override;
    void drawRect(CGRect dirtyRect) override;

private:
    double progress_ = 0;
    double lineWidth_ = 5;
    std::shared_ptr<NSColor> progressColor_;
};
