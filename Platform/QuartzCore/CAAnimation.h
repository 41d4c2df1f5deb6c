#pragma once
// Animations as the platform describes them. An animation added to a layer
// is copied; changing the original afterwards changes nothing on screen.

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CAValue.h"

class CAAnimation;

using CAMediaTimingFillMode = std::string;
extern const CAMediaTimingFillMode kCAFillModeRemoved;    // "removed"
extern const CAMediaTimingFillMode kCAFillModeForwards;   // "forwards"
extern const CAMediaTimingFillMode kCAFillModeBackwards;  // "backwards"
extern const CAMediaTimingFillMode kCAFillModeBoth;       // "both"

// Told on the main thread when an animation starts and when it stops:
// finished is false when it was removed or replaced before its end.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(const std::shared_ptr<CAAnimation>&) {}
    virtual void animationDidStop(const std::shared_ptr<CAAnimation>&, bool /*finished*/) {}
};

class CAAnimation : public NSObject {
public:
    std::string className() const override { return "CAAnimation"; }
    virtual std::shared_ptr<CAAnimation> copy() const;

    // 0 means the default of 0.25 seconds.
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // On the media-time scale (the clock's monotonic seconds); 0: when added.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    // 0 plays once; HUGE_VALF (or any infinity) repeats for ever.
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float n) { repeatCount_ = n; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool on) { autoreverses_ = on; }
    const CAMediaTimingFillMode& fillMode() const { return fillMode_; }
    void setFillMode(CAMediaTimingFillMode mode) { fillMode_ = std::move(mode); }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool on) { removedOnCompletion_ = on; }
    // None means linear pacing.
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) { timingFunction_ = std::move(f); }
    // Retained, as on the platform.
    const std::shared_ptr<CAAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<CAAnimationDelegate> d) { delegate_ = std::move(d); }

    double effectiveDuration() const { return duration_ > 0 ? duration_ : 0.25; }
    // Seconds from the start to the end of all repeats (infinity for ever).
    double activeDuration() const;
    // Paced progress 0...1 at `local` seconds after the start (local >= 0).
    double progressAt(double local) const;

protected:
    void copyTimingTo(CAAnimation& other) const;

private:
    double duration_ = 0;
    double beginTime_ = 0;
    float repeatCount_ = 0;
    bool autoreverses_ = false;
    CAMediaTimingFillMode fillMode_ = "removed";
    bool removedOnCompletion_ = true;
    std::shared_ptr<CAMediaTimingFunction> timingFunction_;
    std::shared_ptr<CAAnimationDelegate> delegate_;
};

class CAPropertyAnimation : public CAAnimation {
public:
    std::string className() const override { return "CAPropertyAnimation"; }
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string path) { keyPath_ = std::move(path); }

protected:
    std::string keyPath_;
};

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::string className() const override { return "CABasicAnimation"; }
    std::shared_ptr<CAAnimation> copy() const override;

    const std::optional<CAValue>& fromValue() const { return from_; }
    void setFromValue(std::optional<CAValue> v) { from_ = std::move(v); }
    const std::optional<CAValue>& toValue() const { return to_; }
    void setToValue(std::optional<CAValue> v) { to_ = std::move(v); }
    const std::optional<CAValue>& byValue() const { return by_; }
    void setByValue(std::optional<CAValue> v) { by_ = std::move(v); }

private:
    std::optional<CAValue> from_, to_, by_;
};

// The media clock: the process clock's monotonic seconds.
double CACurrentMediaTime();
