/*
 * Draws a bar or a spinner, and turns the spinner through a ticker registered with the shared
 * animation engine. Starting notes the monotonic time and adds the ticker. Each tick compares the
 * step computed from the clock with the one last drawn and asks for a redraw only when they
 * differ; drawing then records the new step. Stopping or destroying the view removes the ticker.
 */
#include "AppKit/NSProgressIndicator.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSColor.h"
#include "Dispatch/Clock.h"
#include "QuartzCore/CAAnimationEngine.h"

// Marks the spinner for redrawing whenever its step changes; held by the
// spinner while it turns and weakly by the engine.
class NSProgressIndicatorTicker : public CAAnimationClient {
public:
    explicit NSProgressIndicatorTicker(NSProgressIndicator& owner) : owner_(owner) {}
    bool advanceAnimations(double) override {
        int step = owner_.spinnerStep();
        if (step != owner_.drawnStep_) owner_.setNeedsDisplay(true);
        return true;
    }

private:
    // A plain reference that does not keep the view alive, so the ticker has to leave the engine
    // before the view goes.
    NSProgressIndicator& owner_;
};

NSProgressIndicator::~NSProgressIndicator() {
    if (ticker_) CAAnimationEngine::shared().remove(ticker_.get());
}

void NSProgressIndicator::startAnimation(const std::shared_ptr<NSObject>&) {
    // A second start keeps the original start time, so a turning spinner does not jump back to
    // spoke 0.
    if (ticker_) return;
    animationStart_ = Clock::current().monotonic();
    ticker_ = std::make_shared<NSProgressIndicatorTicker>(*this);
    CAAnimationEngine::shared().add(ticker_);
    setNeedsDisplay(true);
}

void NSProgressIndicator::stopAnimation(const std::shared_ptr<NSObject>&) {
    if (!ticker_) return;
    // Removal needs the ticker's address, so it comes before the reset.
    CAAnimationEngine::shared().remove(ticker_.get());
    ticker_.reset();
    setNeedsDisplay(true);
}

int NSProgressIndicator::spinnerStep() const {
    if (!ticker_) return 0;
    double turns = std::max(0.0, Clock::current().monotonic() - animationStart_);
    // A whole turn a second; the fraction of the current turn picks the spoke.
    double fraction = turns - std::floor(turns);
    // At 2.25 seconds the fraction is 0.25, and 0.25 * 12 gives spoke 3.
    return std::clamp(static_cast<int>(fraction * kSpokes), 0, kSpokes - 1);
}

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
    // Passes the current value through the setter again, so it is clamped to the new bound and a
    // redraw is requested.
    setDoubleValue(value_);
}

void NSProgressIndicator::setMaxValue(double v) {
    max_ = v;
    setDoubleValue(value_);
}

void NSProgressIndicator::setDoubleValue(double v) {
    // NaN would pass through std::clamp unchanged, so it is dropped and the old value stays.
    if (std::isnan(v)) return;
    // std::clamp is undefined when the low bound exceeds the high one. While the range is
    // inverted, as with minimum 200 and maximum 100, the value sits at the minimum.
    value_ = max_ >= min_ ? std::clamp(v, min_, max_) : min_;
    setNeedsDisplay(true);
}

double NSProgressIndicator::fraction() const {
    // Covers an empty or inverted range, and NaN bounds too, before the division.
    if (!(max_ > min_)) return 0;
    return (value_ - min_) / (max_ - min_);
}

void NSProgressIndicator::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    if (style_ == NSProgressIndicatorStyle::spinning) return drawSpinner(cg);
    CGRect b = bounds();
    cg.setFillColor(NSColor::separatorColor()->CGColor());
    cg.fill(b);
    if (indeterminate_) return;
    cg.setFillColor(NSColor::controlAccentColor()->CGColor());
    cg.fill({b.origin, {b.size.width * fraction(), b.size.height}});
}

void NSProgressIndicator::drawSpinner(CGContext& cg) {
    // Recorded before the size check, so a spinner too small to draw does not ask for a redraw on
    // every tick.
    drawnStep_ = spinnerStep();
    CGRect b = bounds();
    CGFloat radius = std::min(b.size.width, b.size.height) / 2;
    if (radius <= 0) return;
    CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
    auto appearance = effectiveAppearance();
    CGFloat white = appearance && appearance->isDark() ? 1 : 0;
    cg.setLineWidth(std::max<CGFloat>(1, radius * 0.18));
    cg.setLineCap(CGLineCap::round);
    for (int i = 0; i < kSpokes; ++i) {
        // Spoke 0 points up and the steps go clockwise on screen; the spokes
        // behind the brightest one fade out.
        int behind = (drawnStep_ - i + kSpokes) % kSpokes;
        // At step 3, spoke 3 has alpha 1, spoke 2 is one behind at about 0.93, and spoke 4 is
        // eleven behind at 0.25. A stopped spinner draws all spokes alike.
        CGFloat alpha = ticker_ ? 1.0 - 0.75 * behind / (kSpokes - 1) : 0.45;
        double angle = 2 * M_PI * i / kSpokes;
        // In a flipped view y grows downwards, so the cosine changes sign to keep spoke 0 on top;
        // the sine is the same either way.
        CGFloat dx = std::sin(angle), dy = isFlipped() ? -std::cos(angle) : std::cos(angle);
        cg.beginPath();
        cg.move({c.x + dx * radius * 0.45, c.y + dy * radius * 0.45});
        cg.addLine({c.x + dx * radius * 0.9, c.y + dy * radius * 0.9});
        cg.setStrokeColor({white, white, white, alpha});
        cg.strokePath();
    }
}
