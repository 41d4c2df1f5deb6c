#include "AppKit/NSProgressIndicator.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSColor.h"

void NSProgressIndicator::setStyle(NSProgressIndicatorStyle s) {
    style_ = s;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setIndeterminate(bool on) {
    indeterminate_ = on;
    setNeedsDisplay(true);
}

void NSProgressIndicator::setMinValue(double v) {
    min_ = v;
    setDoubleValue(value_);
}

void NSProgressIndicator::setMaxValue(double v) {
    max_ = v;
    setDoubleValue(value_);
}

void NSProgressIndicator::setDoubleValue(double v) {
    if (std::isnan(v)) return;
    value_ = max_ >= min_ ? std::clamp(v, min_, max_) : min_;
    setNeedsDisplay(true);
}

double NSProgressIndicator::fraction() const {
    if (!(max_ > min_)) return 0;
    return (value_ - min_) / (max_ - min_);
}

void NSProgressIndicator::drawRect(CGRect) {
    if (style_ != NSProgressIndicatorStyle::bar) return;
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    CGRect b = bounds();
    cg.setFillColor(NSColor::separatorColor()->CGColor());
    cg.fill(b);
    if (indeterminate_) return;
    cg.setFillColor(NSColor::controlAccentColor()->CGColor());
    cg.fill({b.origin, {b.size.width * fraction(), b.size.height}});
}
