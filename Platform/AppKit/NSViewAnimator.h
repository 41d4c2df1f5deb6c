#pragma once
// A view's `animator()` proxy: changes made through it move over the
// current animation context's duration and timing (at once outside a
// group). Hiding fades the view out and hides it at the end; showing
// unhides it at once and fades it in. The fade runs on the view's alpha and
// leaves the alpha it had before the fade when it ends. A new change
// replaces a running one from where it stands. Main thread only.
//
//   NSAnimationContext::runAnimationGroup([&](NSAnimationContext& c) {
//       c.setDuration(0.6);
//       animator(button).setHidden(false);
//   });

#include <memory>

#include "AppKit/NSView.h"

class NSViewAnimator {
public:
    explicit NSViewAnimator(std::shared_ptr<NSView> view) : view_(std::move(view)) {}

    void setHidden(bool hidden);

private:
    std::shared_ptr<NSView> view_;
};

inline NSViewAnimator animator(std::shared_ptr<NSView> view) { return NSViewAnimator(std::move(view)); }
