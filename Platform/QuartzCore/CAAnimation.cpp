/*
 * Holds the timing arithmetic that turns seconds since an animation's start into paced progress,
 * and the copying of animations. progressAt() builds on effectiveDuration() and activeDuration(),
 * then passes its linear result through the timing function. Each copy() makes an object of its
 * own class and fills the shared part with copyTimingTo().
 */
#include "QuartzCore/CAAnimation.h"

#include <algorithm>

#include "Dispatch/Clock.h"

const CAMediaTimingFillMode kCAFillModeRemoved = "removed";
const CAMediaTimingFillMode kCAFillModeForwards = "forwards";
const CAMediaTimingFillMode kCAFillModeBackwards = "backwards";
const CAMediaTimingFillMode kCAFillModeBoth = "both";

double CACurrentMediaTime() { return Clock::current().monotonic(); }

// The timing function and the delegate are shared with the copy, not cloned.
void CAAnimation::copyTimingTo(CAAnimation& o) const {
    o.duration_ = duration_;
    o.beginTime_ = beginTime_;
    o.repeatCount_ = repeatCount_;
    o.autoreverses_ = autoreverses_;
    o.fillMode_ = fillMode_;
    o.removedOnCompletion_ = removedOnCompletion_;
    o.timingFunction_ = timingFunction_;
    o.delegate_ = delegate_;
}

std::shared_ptr<CAAnimation> CAAnimation::copy() const {
    auto c = std::make_shared<CAAnimation>();
    copyTimingTo(*c);
    return c;
}

// A duration of 2 with autoreverse and a repeat count of 1.5 gives 4 * 1.5 = 6 seconds.
double CAAnimation::activeDuration() const {
    double cycle = effectiveDuration() * (autoreverses_ ? 2 : 1);
    if (std::isinf(repeatCount_)) return INFINITY;
    double count = repeatCount_ > 0 ? repeatCount_ : 1;
    return cycle * count;
}

double CAAnimation::progressAt(double local) const {
    double d = effectiveDuration();
    double active = activeDuration();
    double t;
    if (local >= active) {
        // The end of the last repeat (a fractional repeat count ends mid-way).
        double cycles = active / (d * (autoreverses_ ? 2 : 1));
        // A count of 2.5 rests at 0.5. With autoreverse, whole cycles rest at 0, and a fraction of
        // 0.75 is halfway back: 2 - 1.5 = 0.5.
        double frac = cycles - std::floor(cycles);
        t = frac == 0 ? 1 : frac;
        if (autoreverses_) t = frac == 0 ? 0 : (frac * 2 <= 1 ? frac * 2 : 2 - frac * 2);
    } else {
        // With autoreverse, d = 2 and local = 3 give phase 1.5, so t = 0.5 on the way back.
        double phase = std::fmod(local, autoreverses_ ? 2 * d : d) / d;
        t = autoreverses_ && phase > 1 ? 2 - phase : std::min(phase, 1.0);
    }
    return timingFunction_ ? timingFunction_->solve(t) : t;
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<CABasicAnimation>();
    a->setKeyPath(std::move(keyPath));
    return a;
}

std::shared_ptr<CAAnimation> CABasicAnimation::copy() const {
    auto c = std::make_shared<CABasicAnimation>();
    copyTimingTo(*c);
    c->keyPath_ = keyPath_;
    c->from_ = from_;
    c->to_ = to_;
    c->by_ = by_;
    return c;
}
