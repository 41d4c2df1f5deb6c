#pragma once
// Animation groups of the desktop classes: a duration, a timing function,
// whether layer changes inside animate implicitly, and a completion handler
// that runs on the main queue once every animation started in the group
// has stopped. Groups nest per thread; outside one, the defaults apply
// (0.25 seconds, default timing, no implicit animation). Main thread only.

#include <functional>
#include <memory>

#include "Foundation/NSObject.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "QuartzCore/CATransaction.h"

class NSAnimationContext : public NSObject {
public:
    // Runs `changes` inside a new group, then closes it.
    static void runAnimationGroup(const std::function<void(NSAnimationContext&)>& changes,
                                  std::function<void()> completionHandler = {});
    static void beginGrouping();
    static void endGrouping();
    // The innermost open group, or a context with the defaults.
    static std::shared_ptr<NSAnimationContext> currentContext();

    std::string className() const override { return "NSAnimationContext"; }
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) { timing_ = std::move(f); }
    bool allowsImplicitAnimation() const { return implicit_; }
    void setAllowsImplicitAnimation(bool on) { implicit_ = on; }
    void setCompletionHandler(std::function<void()> handler);
    // The counter the group's animations join (none outside a group).
    const std::shared_ptr<CATransactionGroup>& group() const { return group_; }

private:
    double duration_ = 0.25;
    std::shared_ptr<CAMediaTimingFunction> timing_;
    bool implicit_ = false;
    std::shared_ptr<CATransactionGroup> group_;
};
