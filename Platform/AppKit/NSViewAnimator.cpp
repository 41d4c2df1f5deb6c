#include "AppKit/NSViewAnimator.h"

#include "AppKit/NSAnimator.h"

namespace {

// The alpha a view fades back to, kept on the view while a fade runs so
// that a fade replacing another one still knows it.
const char kRestingAlpha = 0;
const std::string kAlphaKey = "alphaValue";

}  // namespace

void NSViewAnimator::setHidden(bool hidden) {
    if (!view_) return;
    auto& view = *view_;
    bool fading = NSAnimator::isAnimating(&view, kAlphaKey);
    if (!fading && view.isHidden() == hidden) return;
    CGFloat resting = view.attachmentAs<CGFloat>(&kRestingAlpha).value_or(view.alphaValue());
    view.setAttachment(&kRestingAlpha, resting);
    CGFloat from = view.isHidden() ? 0 : view.alphaValue();
    if (!hidden) view.setHidden(false);
    std::weak_ptr<NSView> weak = view_;
    NSAnimator::animate(
        view_, kAlphaKey, from, hidden ? 0 : resting,
        [weak](const CAValue& value) {
            if (auto v = weak.lock()) v->setAlphaValue(CAValueNumber(value));
        },
        [weak, hidden, resting](bool finished) {
            auto v = weak.lock();
            // A replaced fade leaves the view to the one that replaced it.
            if (!v || !finished) return;
            if (hidden) v->setHidden(true);
            v->setAlphaValue(resting);
            v->setAttachment(&kRestingAlpha, std::any());
        });
}
