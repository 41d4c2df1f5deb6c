/*
 * Lays out an alert in a panel and runs it as an application-modal session or as a sheet on a
 * window. Both ways add a missing OK button, consult the process-wide responder and, if there is
 * none, call layout before showing the panel. A click, Return or Escape ends in buttonPressed,
 * which turns the button's index into the response code and ends whichever session is running.
 * modal_ and sheetParent_ record which one that is.
 */
#include "AppKit/NSAlert.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSApplication.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextField.h"
#include "Dispatch/DispatchQueue.h"

namespace {

constexpr CGFloat kWidth = 420;
constexpr CGFloat kMargin = 20;
constexpr CGFloat kIconSize = 64;
// 20 + 64 + 20 = 104, which leaves 420 - 104 - 20 = 296 for the width of the text.
constexpr CGFloat kTextX = kMargin + kIconSize + kMargin;
constexpr CGFloat kButtonHeight = 24;
constexpr CGFloat kButtonMinWidth = 82;
constexpr CGFloat kButtonGap = 12;
// Platform key codes of the keys an alert answers to.
constexpr std::uint16_t kReturn = 0x24, kKeypadEnter = 0x4C, kEscape = 0x35;

// A function-local static is created on first use, so the hook can be set from any other static
// initialiser.
NSAlert::Responder& responder() {
    static NSAlert::Responder r;
    return r;
}

// The alert's content: top-down layout, Return and Escape.
class AlertContentView : public NSView {
public:
    using NSView::NSView;
    // layout counts y downwards from the top, which holds only in a flipped view.
    bool isFlipped() const override { return true; }
    // Lets layout make this view the first responder, so that keyDown receives the keys.
    bool acceptsFirstResponder() override { return true; }
    void keyDown(const std::shared_ptr<NSEvent>& e) override {
        if (e->keyCode() == kReturn || e->keyCode() == kKeypadEnter) {
            if (onDefault) onDefault();
        } else if (e->keyCode() == kEscape) {
            if (onCancel) onCancel();
        } else {
            NSView::keyDown(e);
        }
    }
    std::function<void()> onDefault, onCancel;
};

// The style's mark where no icon is set: a disc with "!" (warning, critical
// in red) or "i" (informational).
class AlertMarkView : public NSView {
public:
    AlertMarkView(CGRect frame, NSAlertStyle style) : NSView(frame), style_(style) {}
    void drawRect(CGRect) override {
        auto ctx = NSGraphicsContext::currentContext()->CGContext();
        CGColor fill = style_ == NSAlertStyle::critical        ? CGColor{0.86, 0.2, 0.2, 1}
                       : style_ == NSAlertStyle::informational ? CGColor{0.2, 0.45, 0.85, 1}
                                                               : CGColor{0.95, 0.65, 0.1, 1};
        CGRect b = bounds();
        ctx->setFillColor(fill);
        // The inset of 4 on each side leaves a disc of 56 in the 64 square.
        ctx->fillEllipse(CGRectInset(b, 4, 4));
        NSStringAttributes attrs;
        attrs.font = NSFont::boldSystemFontOfSize(36);
        attrs.foregroundColor = NSColor::whiteColor();
        std::string mark = style_ == NSAlertStyle::informational ? "i" : "!";
        CGSize size = sizeWithAttributes(mark, attrs);
        // Half the measured size is subtracted from the centre, so the mark stays centred whatever
        // its glyph's width.
        drawAtPoint(mark, {CGRectGetMidX(b) - size.width / 2, CGRectGetMidY(b) - size.height / 2}, attrs);
    }

private:
    NSAlertStyle style_;
};

}  // namespace

void NSAlert::setResponder(Responder r) { responder() = std::move(r); }

std::shared_ptr<NSButton> NSAlert::addButtonWithTitle(std::string title) {
    // Taken before the button is stored, so it is the button's own position, and buttonPressed
    // derives the response code from it.
    std::size_t index = buttons_.size();
    // Held weakly because the alert owns its buttons; a strong reference in the action would keep
    // both alive forever.
    std::weak_ptr<NSAlert> weak = self<NSAlert>();
    auto button = NSButton::buttonWithTitle(std::move(title), self(), [weak, index](NSObject&, const auto&) {
        if (auto alert = weak.lock()) alert->buttonPressed(index);
    });
    buttons_.push_back(button);
    return button;
}

// Created on first request and then kept, so a caller can read the box's state after the alert has
// ended. Asking for it does not show it; layout adds it only when showsSuppression_ is set.
std::shared_ptr<NSButton> NSAlert::suppressionButton() {
    if (!suppression_) {
        suppression_ = NSButton::buttonWithTitle("Do not show this message again", nullptr, nullptr);
        suppression_->setButtonType(NSButtonType::switch_);
    }
    return suppression_;
}

std::shared_ptr<NSPanel> NSAlert::window() {
    // Lays out only when there is no panel yet. Later changes to the alert show up when it is run,
    // since both ways of running it call layout again.
    if (!panel_) layout();
    return panel_;
}

// Can run repeatedly: the panel is kept, but its content view is built anew. The accessory,
// suppression box and buttons outlive the old view, so each is taken out of it before being placed
// again.
void NSAlert::layout() {
    if (!panel_) {
        panel_ = NSPanel::create({{0, 0}, {kWidth, 120}}, NSWindowStyleMaskTitled);
        panel_->setLevel(NSModalPanelWindowLevel);
    }
    auto content = std::make_shared<AlertContentView>(CGRect{{0, 0}, {kWidth, 120}});
    std::weak_ptr<NSAlert> weak = self<NSAlert>();
    content->onDefault = [weak] {
        // The check matters because window() can lay out an alert before it has any buttons.
        if (auto alert = weak.lock(); alert && !alert->buttons_.empty()) alert->buttonPressed(0);
    };
    // Escape presses the first button titled exactly "Cancel" and does nothing if there is none.
    content->onCancel = [weak] {
        auto alert = weak.lock();
        if (!alert) return;
        for (std::size_t i = 0; i < alert->buttons_.size(); ++i)
            if (alert->buttons_[i]->title() == "Cancel") return alert->buttonPressed(i);
    };

    if (icon_) {
        auto image = NSImageView::imageViewWithImage(icon_);
        image->setFrame({{kMargin, kMargin}, {kIconSize, kIconSize}});
        image->setImageScaling(NSImageScaling::proportionallyUpOrDown);
        content->addSubview(image);
    } else {
        content->addSubview(std::make_shared<AlertMarkView>(CGRect{{kMargin, kMargin}, {kIconSize, kIconSize}}, style_));
    }

    CGFloat textWidth = kWidth - kTextX - kMargin;
    CGFloat y = kMargin;
    auto addText = [&](const std::string& text, std::shared_ptr<NSFont> font, CGFloat gapAfter) {
        auto label = NSTextField::wrappingLabelWithString(text);
        label->setFont(std::move(font));
        label->setPreferredMaxLayoutWidth(textWidth);
        // The height follows from wrapping the text at the fixed width, and y then moves down by
        // that height plus the gap.
        CGSize size = label->sizeThatFits({textWidth, 0});
        label->setFrame({{kTextX, y}, {textWidth, size.height}});
        content->addSubview(label);
        y += size.height + gapAfter;
    };
    addText(messageText_, NSFont::boldSystemFontOfSize(13), 8);
    if (!informativeText_.empty()) addText(informativeText_, NSFont::systemFontOfSize(11), 4);
    y += 8;
    if (accessory_) {
        accessory_->removeFromSuperview();
        accessory_->setFrameOrigin({kTextX, y});
        content->addSubview(accessory_);
        y += accessory_->frame().size.height + 12;
    }
    if (showsSuppression_) {
        auto box = suppressionButton();
        box->removeFromSuperview();
        CGSize size = box->sizeThatFits({0, 0});
        box->setFrame({{kTextX, y}, size});
        content->addSubview(box);
        y += size.height + 12;
    }
    // Keeps the buttons below the icon when the text is short: y is at least 20 + 64 + 12 = 96,
    // which makes the panel at least 96 + 24 + 20 = 140 high.
    y = std::max(y, kMargin + kIconSize + 12);

    // Buttons from the right: the first (the default) rightmost.
    CGFloat right = kWidth - kMargin;
    for (auto& button : buttons_) {
        button->removeFromSuperview();
        CGSize size = button->sizeThatFits({0, 0});
        // The title gets 24 of padding but never less than the minimum: a width of 70.3 gives 71 +
        // 24 = 95. Two buttons of width 82 start at x = 318 and x = 224.
        CGFloat width = std::max(kButtonMinWidth, std::ceil(size.width) + 24);
        button->setFrame({{right - width, y}, {width, kButtonHeight}});
        content->addSubview(button);
        right -= width + kButtonGap;
    }
    CGFloat height = y + kButtonHeight + kMargin;
    CGRect frame = panel_->frame();
    // Window coordinates grow upwards, so the origin moves to keep the top edge in place: from y =
    // 0 and height 120, a new height of 140 puts the origin at -20.
    panel_->setFrame({{frame.origin.x, frame.origin.y + frame.size.height - height}, {kWidth, height}}, false);
    content->setFrameSize({kWidth, height});
    panel_->setContentView(content);
    panel_->makeFirstResponder(content);
}

NSModalResponse NSAlert::runModal() {
    // Keeps the alert alive through the session even if the caller's last reference is dropped
    // meanwhile.
    auto keep = self<NSAlert>();
    // Done before the responder is asked, so it too sees an alert with at least one button.
    if (buttons_.empty()) addButtonWithTitle("OK");
    if (responder()) return responder()(*this);
    // Without a display nobody could answer: the session would never end.
    if (!NSApp()->isConnectedToDisplay()) return NSModalResponseAbort;
    layout();
    panel_->center();
    // Must be set before the session starts, as buttonPressed reads it to choose how to end it.
    modal_ = true;
    NSModalResponse response = NSApp()->runModalForWindow(panel_);
    modal_ = false;
    panel_->orderOut();
    return response;
}

void NSAlert::beginSheetModalForWindow(const std::shared_ptr<NSWindow>& window,
                                       std::function<void(NSModalResponse)> completionHandler) {
    auto self = this->self<NSAlert>();
    if (buttons_.empty()) addButtonWithTitle("OK");
    if (responder() || !window) {
        // Answered (or shown modally) later, as a sheet would be.
        DispatchQueue::main()->async([self, completionHandler] {
            // The responder is looked up again when this block runs, so one set or removed in the
            // meantime counts. Without one, runModal shows the alert on its own.
            NSModalResponse r = responder() ? responder()(*self) : self->runModal();
            if (completionHandler) completionHandler(r);
        });
        return;
    }
    layout();
    sheetParent_ = window;
    // The sheet keeps its alert alive until it ends.
    window->beginSheet(panel_, [self, completionHandler](NSModalResponse code) {
        // Cleared before the handler is called, so the alert no longer counts as a sheet if the
        // handler shows it again.
        self->sheetParent_.reset();
        if (completionHandler) completionHandler(code);
    });
}

// The third button has index 2 and gives NSAlertFirstButtonReturn + 2. A press while neither a
// modal session nor a sheet is running, or after the parent window is gone, has no effect.
void NSAlert::buttonPressed(std::size_t index) {
    NSModalResponse code = NSAlertFirstButtonReturn + static_cast<NSModalResponse>(index);
    if (modal_) {
        NSApp()->stopModalWithCode(code);
    } else if (auto parent = sheetParent_.lock()) {
        parent->endSheet(panel_, code);
    }
}
