/*
 * Moves object properties from one value to another, one step per engine tick. NSAnimator::animate
 * either applies the end value at once or packs the current context's duration, timing and group
 * into a Running record for the one shared Driver. The Driver turns the clock into a value on each
 * tick, passes it to the record's apply function, and reports the end through done and then the
 * group's counter.
 */
#include "AppKit/NSAnimator.h"

#include <vector>

#include "AppKit/NSAnimationContext.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAAnimationEngine.h"

namespace {

class Driver final : public CAAnimationClient {
public:
    struct Running {
        std::weak_ptr<NSObject> object;
        // Compared as an address and not dereferenced, so it still identifies the record after the
        // object is gone.
        const NSObject* identity;
        std::string key;
        CAValue from, to;
        double begin, duration;
        std::shared_ptr<CAMediaTimingFunction> timing;
        NSAnimator::Apply apply;
        std::function<void(bool)> done;
        std::shared_ptr<CATransactionGroup> group;
    };

    static std::shared_ptr<Driver> shared() {
        static auto driver = std::make_shared<Driver>();
        return driver;
    }

    void start(Running r) {
        // Ends a run of the same object and key first, so its done hears false before the new
        // record is queued.
        remove(r.identity, r.key);
        if (r.group) r.group->animationAdded();
        running_.push_back(std::move(r));
        CAAnimationEngine::shared().add(shared());
    }

    void remove(const NSObject* identity, const std::string& key) {
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            if (it->identity != identity || it->key != key) continue;
            // The record leaves the list before finish runs, because done may start or stop
            // animations and so change running_.
            Running r = std::move(*it);
            running_.erase(it);
            finish(r, false);
            return;
        }
    }

    bool has(const NSObject* identity, const std::string& key) const {
        for (const auto& r : running_)
            if (r.identity == identity && r.key == key) return true;
        return false;
    }

    bool advanceAnimations(double now) override {
        std::vector<Running> ended;
        // Appliers may start new animations: step over a snapshot of indices.
        for (std::size_t i = 0; i < running_.size();) {
            Running& r = running_[i];
            if (r.object.expired()) {
                ended.push_back(std::move(r));
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // With begin 10 and duration 0.25, a tick at 10.1 gives t = 0.4, and one at 10.25
            // gives 1, the last step.
            double t = r.duration > 0 ? (now - r.begin) / r.duration : 1;
            bool last = t >= 1;
            double eased = r.timing ? r.timing->solve(std::min(std::max(t, 0.0), 1.0)) : std::min(std::max(t, 0.0), 1.0);
            // Copied because the record may be moved out below, and apply may grow running_ and
            // invalidate the reference r.
            auto apply = r.apply;
            // The last step uses the end value itself, so neither easing nor interpolation can
            // leave it slightly off.
            CAValue value = last ? r.to : CAValueInterpolate(r.from, r.to, eased);
            if (last) {
                ended.push_back(std::move(r));
                running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
            if (apply) apply(value);
        }
        for (auto& r : ended) finish(r, !r.object.expired());
        return !running_.empty();
    }

private:
    static void finish(Running& r, bool finished) {
        // The group's counter still holds this animation while done runs; it is released
        // afterwards.
        if (r.done) r.done(finished);
        if (r.group) r.group->animationStopped();
    }

    std::vector<Running> running_;
};

}  // namespace

void NSAnimator::animate(const std::shared_ptr<NSObject>& object, const std::string& key, CAValue from, CAValue to,
                         Apply apply, std::function<void(bool)> done) {
    if (!object) return;
    auto context = NSAnimationContext::currentContext();
    auto driver = Driver::shared();
    if (!context->group() || context->duration() <= 0) {
        driver->remove(object.get(), key);
        if (apply) apply(to);
        if (done) done(true);
        return;
    }
    Driver::Running r{object, object.get(), key, std::move(from), std::move(to), CACurrentMediaTime(),
                      context->duration(),
                      context->timingFunction() ? context->timingFunction()
                                                : CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault),
                      std::move(apply), std::move(done), context->group()};
    // Shows the start value now instead of waiting for the first tick.
    if (r.apply) r.apply(r.from);
    driver->start(std::move(r));
}

void NSAnimator::stop(const NSObject* object, const std::string& key) { Driver::shared()->remove(object, key); }

bool NSAnimator::isAnimating(const NSObject* object, const std::string& key) {
    return Driver::shared()->has(object, key);
}
