/*
 * Builds a tip's label and background, sizes them to the text and places the window by its button.
 * The views are made on first request, and create() installs the background as the content view.
 * Callers set the tip and call updateContent before show, because placement uses the window's
 * current size.
 */
#include "ZrTipButton/ZrTipWindow.h"

#include "AppKit/NSScreen.h"
#include "ZrTipButton/ZrTipPlacement.h"

ZrTipWindow::ZrTipWindow() : NSWindow(CGRectZero, NSWindowStyleMaskBorderless) {
    // Closing must not release the window, since shared pointers own it.
    setReleasedWhenClosed(false);
    setIgnoresMouseEvents(true);
}

std::shared_ptr<ZrTipWindow> ZrTipWindow::create() {
    auto window = std::make_shared<ZrTipWindow>();
    // Done outside the constructor, once the window has its shared owner.
    window->setContentView(window->effectView());
    return window;
}

const std::shared_ptr<NSTextField>& ZrTipWindow::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = NSTextField::labelWithString("");
        titleLabel_->setFont(NSFont::systemFontOfSize(11));
        titleLabel_->setAlignment(NSTextAlignment::center);
    }
    return titleLabel_;
}

const std::shared_ptr<NSVisualEffectView>& ZrTipWindow::effectView() {
    if (!effectView_) {
        effectView_ = std::make_shared<NSVisualEffectView>(CGRectZero);
        effectView_->setBlendingMode(NSVisualEffectBlendingMode::behindWindow);
        effectView_->setMaterial(NSVisualEffectMaterial::toolTip);
        effectView_->setState(NSVisualEffectState::active);
        // Asks for the backing layer before the corner and border settings below, which are
        // skipped if there is none.
        effectView_->setWantsLayer(true);
        effectView_->setClipsToBounds(true);
        if (auto layer = effectView_->layer()) {
            layer->setCornerRadius(2);
            layer->setBorderColor(NSColor::systemGrayColor()->CGColor());
            layer->setBorderWidth(1);
        }
        effectView_->addSubview(titleLabel());
    }
    return effectView_;
}

void ZrTipWindow::updateContent() {
    auto& label = titleLabel();
    label->setStringValue(tip_);
    label->sizeToFit();
    // An 80 by 14 label gives an 86 by 20 window, with the label 3 points in from each edge.
    CGSize size = label->frame().size;
    effectView()->setFrame({{0, 0}, {size.width + 6, size.height + 6}});
    label->setFrameOrigin({3, 3});
    setContentSize(effectView()->frame().size);
}

void ZrTipWindow::show(const std::shared_ptr<NSView>& button) {
    auto w = button ? button->window() : nullptr;
    auto screen = w ? w->screen() : nullptr;
    // A button outside a window, or in a window on no screen, shows no tip.
    if (!w || !screen) return;
    auto content = w->contentView();
    CGRect b = button->convertRectToView(button->bounds(), content);
    CGFloat x = w->convertPointFromScreen(NSEvent::mouseLocation()).x;
    // The content view is flipped: its maximum y is the button's bottom
    // edge, and converting gives the tip's bottom edge 8 points below it.
    CGPoint inContent{x, CGRectGetMaxY(b) + frame().size.height + 8};
    // Converting to a null view gives window coordinates, where y grows upwards.
    CGPoint inWindow = content->convertPointToView(inContent, nullptr);
    // x was already in window coordinates, so the converted x is replaced by the original.
    inWindow.x = x;
    // Adding the window's origin turns window coordinates into the screen coordinates that
    // clamping and setFrameOrigin expect.
    CGPoint origin{inWindow.x + w->frame().origin.x, inWindow.y + w->frame().origin.y};
    setFrameOrigin(zr::clampTipOrigin(origin, frame().size.width, screen->frame()));
    // As a child, the tip moves with the button's window and stays above it; the button detaches
    // it before closing it.
    w->addChildWindow(self<ZrTipWindow>(), NSWindowOrderingMode::above);
}
