/*
 * Builds a row of window buttons from a list of types and turns each click into a window action.
 * Setting the types rebuilds the subviews and the frame, and layout then places the buttons from
 * left to right. The row tracks the mouse itself and sets hover on all its buttons together. A
 * click acts on the window, clears the hover and lastly calls the handler. Full-screen state lives
 * in the button's type, which is swapped after a delay.
 */
#include "ZrWindowButton/ZrWindowOperateView.h"

#include "AppKit/NSWindow.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSProcessInfo.h"

namespace {

constexpr double kFullScreenCheckDelay = 0.5;
constexpr double kTypeSwapDelay = 0.2;
constexpr CGFloat kRowHeight = 15;

bool newLook() { return NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0}); }

}  // namespace

ZrWindowOperateView::ZrWindowOperateView(CGRect frame)
    : NSView(frame), buttonWH_(newLook() ? 14.5 : 13), buttonMargin_(newLook() ? 9 : 7.5) {}

std::shared_ptr<ZrWindowOperateView> ZrWindowOperateView::create(CGRect frame) {
    return std::make_shared<ZrWindowOperateView>(frame);
}

std::shared_ptr<ZrWindowOperateView> ZrWindowOperateView::create(std::vector<ZrWindowButtonType> types) {
    auto row = std::make_shared<ZrWindowOperateView>(CGRectZero);
    row->buttonTypes_ = std::move(types);
    row->reloadButtons();
    return row;
}

void ZrWindowOperateView::setButtonTypes(std::optional<std::vector<ZrWindowButtonType>> types) {
    buttonTypes_ = std::move(types);
    reloadButtons();
}

// Matches the current type, so once a full-screen button has been swapped to its alternate, asking
// for fullScreen returns null.
std::shared_ptr<ZrWindowButton> ZrWindowOperateView::button(ZrWindowButtonType type) const {
    for (const auto& view : subviews())
        if (auto b = std::dynamic_pointer_cast<ZrWindowButton>(view); b && b->buttonType() == type) return b;
    return nullptr;
}

void ZrWindowOperateView::reloadButtons() {
    // A copy, because removing a view changes the list being walked.
    auto old = subviews();
    for (const auto& view : old) view->removeFromSuperview();
    // With no list the row ends up empty and keeps its old frame; setFrame is not reached.
    if (!buttonTypes_) return;
    auto self = this->self<ZrWindowOperateView>();
    for (auto type : *buttonTypes_) {
        // The alternate is never built from the list; a fullScreen button becomes it by a type
        // swap.
        if (type == ZrWindowButtonType::fullScreenAlternate) continue;
        auto b = ZrWindowButton::create(CGRectZero);
        b->setButtonType(type);
        b->setIgnoreMouseHover(true);
        b->setTarget(self);
        // The cast of the target is unchecked and relies on the target set just above being this
        // row.
        b->setAction([](NSObject& target, const std::shared_ptr<NSControl>& sender) {
            if (auto button = std::dynamic_pointer_cast<ZrWindowButton>(sender))
                static_cast<ZrWindowOperateView&>(target).opreateButtonClicked(button);
        });
        addSubview(b);
    }
    // Skipped entries still take their slot.
    auto n = static_cast<CGFloat>(buttonTypes_->size());
    // No margin follows the last button: three 13-point buttons with 7.5 margins give 20.5 * 3 -
    // 7.5 = 54.
    setFrame({frame().origin, {(buttonWH_ + buttonMargin_) * n - buttonMargin_, kRowHeight}});
}

void ZrWindowOperateView::layout() {
    NSView::layout();
    CGFloat y = (bounds().size.height - buttonWH_) * 0.5;
    CGFloat x = 0;
    for (const auto& view : subviews()) {
        if (!std::dynamic_pointer_cast<ZrWindowButton>(view)) continue;
        view->setFrame({{x, y}, {buttonWH_, buttonWH_}});
        // With 13-point buttons and 7.5 margins, x runs 0, 20.5, 41.
        x = CGRectGetMaxX(view->frame()) + buttonMargin_;
    }
}

void ZrWindowOperateView::viewDidMoveToWindow() {
    NSView::viewDidMoveToWindow();
    auto self = this->self<ZrWindowOperateView>();
    // The window is read when the block runs, so a row taken out of its window by then does
    // nothing. The block keeps the row alive until that time.
    DispatchQueue::main()->asyncAfter(kFullScreenCheckDelay, [self] {
        auto w = self->window();
        if (!w || !(w->styleMask() & NSWindowStyleMaskFullScreen)) return;
        if (auto b = self->button(ZrWindowButtonType::fullScreen)) b->setButtonType(ZrWindowButtonType::fullScreenAlternate);
    });
}

void ZrWindowOperateView::updateTrackingAreas() {
    NSView::updateTrackingAreas();
    // The old areas go first, or they would pile up with outdated bounds.
    for (const auto& area : trackingAreas()) removeTrackingArea(area);
    addTrackingArea(std::make_shared<NSTrackingArea>(bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways,
                                                     self<ZrWindowOperateView>()));
}

void ZrWindowOperateView::setHoverOnButtons(bool on) {
    for (const auto& view : subviews())
        if (auto b = std::dynamic_pointer_cast<ZrWindowButton>(view)) b->setHover(on);
}

void ZrWindowOperateView::mouseEntered(const std::shared_ptr<NSEvent>&) { setHoverOnButtons(true); }
void ZrWindowOperateView::mouseExited(const std::shared_ptr<NSEvent>&) { setHoverOnButtons(false); }

void ZrWindowOperateView::opreateButtonClicked(const std::shared_ptr<ZrWindowButton>& sender) {
    // Read before any swap, so the handler gets the type that was clicked.
    auto type = sender->buttonType();
    auto w = window();
    auto swapLater = [sender](ZrWindowButtonType to) {
        DispatchQueue::main()->asyncAfter(kTypeSwapDelay, [sender, to] { sender->setButtonType(to); });
    };
    switch (type) {
    case ZrWindowButtonType::close:
        if (!w) break;
        // A sheet is ended on its parent first and closed 0.2 seconds later; the block holds the
        // window until then.
        if (auto parent = w->parentWindow(); parent && parent->attachedSheet() == w) {
            parent->endSheet(w);
            DispatchQueue::main()->asyncAfter(kTypeSwapDelay, [w] { w->close(); });
        } else {
            w->performClose();
        }
        break;
    case ZrWindowButtonType::miniaturize:
        if (w) w->performMiniaturize();
        break;
    case ZrWindowButtonType::fullScreen:
        if (w) w->toggleFullScreen();
        swapLater(ZrWindowButtonType::fullScreenAlternate);
        break;
    case ZrWindowButtonType::fullScreenAlternate:
        if (w) w->toggleFullScreen();
        swapLater(ZrWindowButtonType::fullScreen);
        break;
    }
    setHoverOnButtons(false);
    // Runs even when the row has no window and no action was taken.
    if (operateHandler_) operateHandler_(type);
}
