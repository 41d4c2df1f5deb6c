#pragma once
// Transactions group layer changes on the calling thread: whether setting a
// property animates, how long implicit animations last, and a completion
// block that runs (on the main queue) once every animation added inside the
// transaction has stopped, or right after the commit when none was added.

#include <functional>
#include <memory>

#include "QuartzCore/CAMediaTimingFunction.h"

// Counts the animations of one transaction that have not stopped yet.
class CATransactionGroup {
public:
    explicit CATransactionGroup(std::function<void()> completion) : completion_(std::move(completion)) {}
    void animationAdded() { ++pending_; }
    // Runs the completion once the group is committed and nothing is pending.
    void animationStopped();
    void committed();
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

private:
    void finishIfDone();
    std::function<void()> completion_;
    int pending_ = 0;
    bool committed_ = false;
    bool done_ = false;
};

class CATransaction {
public:
    static void begin();
    // Unbalanced commits are ignored.
    static void commit();
    static bool disableActions();
    static void setDisableActions(bool flag);
    // Implicit animations' duration, 0.25 seconds unless set.
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function);
    static void setCompletionBlock(std::function<void()> block);

    // The groups of the open transactions that have a completion block, for
    // animations added now to join.
    static std::vector<std::shared_ptr<CATransactionGroup>> openGroups();
    // Makes `group` the innermost open transaction's group: the desktop's
    // animation groups wait on the layer animations started inside them.
    static void setGroup(std::shared_ptr<CATransactionGroup> group);
};
