/*
 * Keeps a per-thread stack of animation groups, each paired with one layer transaction and a
 * counter that animations join. Opening a group pushes a context and begins the transaction;
 * closing pops it and commits, so the two calls must balance. NSAnimator reads the innermost
 * context to decide how a change runs.
 */
#include "AppKit/NSAnimationContext.h"

#include <vector>

namespace {

thread_local std::vector<std::shared_ptr<NSAnimationContext>> groups;

}  // namespace

void NSAnimationContext::beginGrouping() {
    auto c = std::make_shared<NSAnimationContext>();
    if (!groups.empty()) {
        // A nested group starts with the settings of the one around it.
        c->duration_ = groups.back()->duration_;
        c->timing_ = groups.back()->timing_;
        c->implicit_ = groups.back()->implicit_;
    }
    c->group_ = std::make_shared<CATransactionGroup>(nullptr);
    CATransaction::begin();
    CATransaction::setGroup(c->group_);
    groups.push_back(std::move(c));
}

void NSAnimationContext::endGrouping() {
    // An unmatched end returns here, so it cannot commit a layer transaction this stack did not
    // begin.
    if (groups.empty()) return;
    groups.pop_back();
    // Commits the layer transaction, which closes the group's counter.
    CATransaction::commit();
}

std::shared_ptr<NSAnimationContext> NSAnimationContext::currentContext() {
    if (!groups.empty()) return groups.back();
    // Outside a group each call builds a fresh object, so settings made on it do not carry over.
    return std::make_shared<NSAnimationContext>();
}

void NSAnimationContext::setCompletionHandler(std::function<void()> handler) {
    if (group_) group_->setCompletion(std::move(handler));
}

void NSAnimationContext::runAnimationGroup(const std::function<void(NSAnimationContext&)>& changes,
                                           std::function<void()> completionHandler) {
    beginGrouping();
    auto c = groups.back();
    if (completionHandler) c->setCompletionHandler(std::move(completionHandler));
    CATransaction::setAnimationDuration(c->duration());
    if (changes) changes(*c);
    endGrouping();
}
