#pragma once
// A progress bar (a track and, when determinate, the filled share) or a
// spinner: twelve spokes whose brightest one steps round once a second
// while animating, timed by the process clock and ticked by the animation
// engine only while it spins. Main thread only.

#include <memory>

#include "AppKit/NSView.h"

class NSProgressIndicatorTicker;

enum class NSProgressIndicatorStyle : unsigned long { bar = 0, spinning = 1 };

class NSProgressIndicator : public NSView {
public:
    using NSView::NSView;
    ~NSProgressIndicator() override;
    std::string className() const override { return "NSProgressIndicator"; }

    NSProgressIndicatorStyle style() const { return style_; }
    void setStyle(NSProgressIndicatorStyle s);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double doubleValue() const { return value_; }
    // Kept within minimum and maximum.
    void setDoubleValue(double v);
    // The filled share of the bar, 0...1.
    double fraction() const;

    // The spinner turns from now until stopped; the sender is ignored.
    void startAnimation(const std::shared_ptr<NSObject>& sender = nullptr);
    void stopAnimation(const std::shared_ptr<NSObject>& sender = nullptr);
    bool isAnimating() const { return static_cast<bool>(ticker_); }
    // The spoke that is brightest now, 0...11 (0 when stopped).
    int spinnerStep() const;
    static constexpr int kSpokes = 12;

    void drawRect(CGRect dirtyRect) override;

private:
    friend class NSProgressIndicatorTicker;
    void drawSpinner(CGContext& cg);

    std::shared_ptr<NSProgressIndicatorTicker> ticker_;
    double animationStart_ = 0;
    int drawnStep_ = 0;
    NSProgressIndicatorStyle style_ = NSProgressIndicatorStyle::bar;
    bool indeterminate_ = true;
    double min_ = 0, max_ = 100, value_ = 0;
};
