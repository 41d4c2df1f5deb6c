#pragma once
// A progress bar: a track and, when determinate, the filled share. The
// spinning style is kept as a setting; nothing draws it yet.

#include "AppKit/NSView.h"

enum class NSProgressIndicatorStyle : unsigned long { bar = 0, spinning = 1 };

class NSProgressIndicator : public NSView {
public:
    using NSView::NSView;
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

    void drawRect(CGRect dirtyRect) override;

private:
    NSProgressIndicatorStyle style_ = NSProgressIndicatorStyle::bar;
    bool indeterminate_ = true;
    double min_ = 0, max_ = 100, value_ = 0;
};
