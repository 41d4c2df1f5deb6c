/*
 * Keeps a stack of open transactions for each thread and tells when the animations of one have
 * ended. The innermost frame answers every settings query, and commit pops it and marks its group
 * committed. A group queues its completion on the main queue once it is both committed and free of
 * pending animations, whichever happens last.
 */
#include "QuartzCore/CATransaction.h"

#include <vector>

#include "Dispatch/DispatchQueue.h"

namespace {

struct Frame {
    bool disableActions = false;
    double duration = 0.25;
    std::shared_ptr<CAMediaTimingFunction> timing;
    std::shared_ptr<CATransactionGroup> group;
};

thread_local std::vector<Frame> frames;

Frame defaults() { return Frame{}; }

}  // namespace

void CATransactionGroup::animationStopped() {
    // A surplus stop must not take the count below zero, where it would hide an animation added
    // later.
    if (pending_ > 0) --pending_;
    finishIfDone();
}

void CATransactionGroup::committed() {
    committed_ = true;
    finishIfDone();
}

void CATransactionGroup::finishIfDone() {
    // With two animations added, the commit leaves pending at 2 and returns here; the second stop
    // brings it to 0 and passes. The done flag keeps later calls from queuing the completion
    // again.
    if (!committed_ || pending_ > 0 || done_) return;
    done_ = true;
    if (completion_) DispatchQueue::main()->async(std::move(completion_));
}

void CATransaction::begin() {
    // A nested transaction inherits the settings of the one around it.
    Frame f = frames.empty() ? defaults() : frames.back();
    // Inheriting the group too would let the inner commit finish the outer transaction's group
    // early.
    f.group = nullptr;
    frames.push_back(std::move(f));
}

void CATransaction::commit() {
    if (frames.empty()) return;
    // Taken before the pop, which destroys the frame and its reference.
    auto group = frames.back().group;
    frames.pop_back();
    if (group) group->committed();
}

bool CATransaction::disableActions() { return !frames.empty() && frames.back().disableActions; }
void CATransaction::setDisableActions(bool flag) {
    if (!frames.empty()) frames.back().disableActions = flag;
}
double CATransaction::animationDuration() { return frames.empty() ? 0.25 : frames.back().duration; }
void CATransaction::setAnimationDuration(double s) {
    if (!frames.empty()) frames.back().duration = s;
}
std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
    return frames.empty() ? nullptr : frames.back().timing;
}
void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> f) {
    if (!frames.empty()) frames.back().timing = std::move(f);
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (frames.empty()) {
        // Outside a transaction there is nothing to wait for.
        if (block) DispatchQueue::main()->async(std::move(block));
        return;
    }
    frames.back().group = std::make_shared<CATransactionGroup>(std::move(block));
}

std::vector<std::shared_ptr<CATransactionGroup>> CATransaction::openGroups() {
    std::vector<std::shared_ptr<CATransactionGroup>> out;
    // Outermost first, nested ones included, so an animation that joins them all also holds back
    // the outer completions.
    for (const auto& f : frames)
        if (f.group) out.push_back(f.group);
    return out;
}

void CATransaction::setGroup(std::shared_ptr<CATransactionGroup> group) {
    if (!frames.empty()) frames.back().group = std::move(group);
}
