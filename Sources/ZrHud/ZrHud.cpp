/*
 * Builds the message panel, then changes, lays out and hides it. create() joins the body and label
 * into the window; the text, image and progress changes then store their content and end in
 * relayout(), which measures label and accessory and centres the panel over its parent window.
 * Full layout therefore needs the panel attached first. Timed hides run on the main queue and go
 * through the static hide().
 */
#include "ZrHud/ZrHud.h"

#include "AppKit/NSColor.h"
#include "AppKit/NSEvent.h"
#include "AppKit/NSFont.h"
#include "Dispatch/DispatchQueue.h"

ZrHudConfig ZrHud::config;

namespace {
// Full-size content runs under the title bar, which create() makes transparent, so relayout() can
// give the window exactly the body's size.
constexpr NSWindowStyleMask kPanelStyle = NSWindowStyleMaskTitled | NSWindowStyleMaskFullSizeContentView;
}

ZrHud::ZrHud() : ZrHudWindow(CGRectZero, kPanelStyle, NSBackingStoreType::buffered, true) {
    hudView_ = ZrHudContentView::create();
    textLabel_ = NSTextField::wrappingLabelWithString("");
    textLabel_->setFont(config.textFont ? config.textFont : NSFont::systemFontOfSize(16));
    textLabel_->setPreferredMaxLayoutWidth(kTextWidth);
    textLabel_->setMaximumNumberOfLines(100);
    textLabel_->setTextColor(NSColor::whiteColor());
    textLabel_->setAlignment(NSTextAlignment::center);
}

std::shared_ptr<ZrHud> ZrHud::create() {
    auto hud = std::make_shared<ZrHud>();
    // Clear around the rounded body; without the opaque flag off a window
    // system would fill the corners.
    hud->setOpaque(false);
    hud->setBackgroundColor(NSColor::clearColor());
    hud->setLevel(NSPopUpMenuWindowLevel);
    hud->setReleasedWhenClosed(false);
    hud->setTitlebarAppearsTransparent(true);
    hud->setContentView(NSView::create());
    hud->contentView()->addSubview(hud->hudView_);
    hud->hudView_->addSubview(hud->textLabel_);
    if (config.movable) hud->installDragMonitor();
    return hud;
}

ZrHud::~ZrHud() {
    if (monitor_) NSEvent::removeMonitor(monitor_);
}

void ZrHud::installDragMonitor() {
    // The monitor's block must not own the panel: the panel would then stay alive with its
    // monitor, and the destructor that removes the monitor would not run.
    std::weak_ptr<ZrHud> weak = self<ZrHud>();
    monitor_ = NSEvent::addLocalMonitorForEventsMatchingMask(
        NSEventMaskLeftMouseDragged, [weak](const std::shared_ptr<NSEvent>& event) -> std::shared_ptr<NSEvent> {
            auto hud = weak.lock();
            auto background = hud ? hud->parentWindow() : nullptr;
            auto parent = background ? background->parentWindow() : nullptr;
            // A panel that is hidden or not yet shown lacks this chain of two parents, so the drag
            // passes without effect.
            if (!parent) return event;
            auto window = event->window();
            if (window != background && window != hud) return event;
            // Event deltas grow downwards, screen coordinates upwards.
            CGPoint origin = parent->frame().origin;
            // The covered window is moved and its child windows follow. From origin (100, 200),
            // deltas of 5 and 3 lead to (105, 197).
            parent->setFrameOrigin({origin.x + event->deltaX(), origin.y - event->deltaY()});
            return event;
        });
}

// Stores the resolved value, so a later change of the application's appearance has no effect until
// this is called again. An accessory already in place keeps its colours.
void ZrHud::setStyle(ZrHudStyle style) {
    if (style == ZrHudStyle::automatic) style = resolvedStyle(style);
    style_ = style;
    hudView_->setStyle(style);
    textLabel_->setTextColor(style == ZrHudStyle::dark ? NSColor::whiteColor() : NSColor::blackColor());
}

void ZrHud::hide(std::optional<double> afterDelay, Completion completion) {
    // Set before hiding, so an immediate hide calls the new handler; the old one is dropped
    // uncalled.
    completionHandler_ = std::move(completion);
    auto me = self<ZrHud>();
    if (!afterDelay || *afterDelay < 0)
        hide(me);
    else
        hideLater(me, *afterDelay);
}

// Each call schedules a hide of its own and leaves earlier ones pending: a panel shown for 2
// seconds and given 5 more after the first second is hidden at 2 and again at 6.
void ZrHud::hideLater(const std::shared_ptr<ZrHud>& hud, double seconds) {
    // The panel stays alive until the hide has run, even when hidden by
    // hand before.
    DispatchQueue::main()->asyncAfter(seconds, [hud] { hide(hud); });
}

void ZrHud::setText(const std::string& text) {
    textLabel_->setStringValue(text);
    relayout();
}

void ZrHud::replaceAccessory(std::shared_ptr<NSView> view) {
    // The old view has to leave the body before its pointer is overwritten, or it would stay
    // visible beneath the new one. Callers run relayout() themselves.
    if (customView_) customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (customView_) hudView_->addSubview(customView_);
}

void ZrHud::finishChange(const std::string& text, std::optional<double> duration, Completion completion) {
    textLabel_->setStringValue(text);
    completionHandler_ = std::move(completion);
    relayout();
    if (duration && *duration >= 0) hideLater(self<ZrHud>(), *duration);
}

void ZrHud::changeToText(const std::string& text, std::optional<double> duration, Completion completion) {
    replaceAccessory(nullptr);
    finishChange(text, duration, std::move(completion));
}

void ZrHud::changeToImage(long tag, const std::string& text, std::optional<double> duration, Completion completion) {
    replaceAccessory(makeImageView(tag, style_));
    finishChange(text, duration, std::move(completion));
}

void ZrHud::changeToSuccess(const std::string& text, std::optional<double> duration, Completion completion) {
    changeToImage(kSuccessTag, text, duration, std::move(completion));
}

void ZrHud::changeToError(const std::string& text, std::optional<double> duration, Completion completion) {
    changeToImage(kErrorTag, text, duration, std::move(completion));
}

void ZrHud::setProgress(float progress, std::optional<std::string> text) {
    auto view = std::dynamic_pointer_cast<ZrHudProgressView>(customView_);
    if (view) {
        view->setProgress(progress);
    } else {
        view = ZrHudProgressView::create({{0, 0}, {kAccessorySize, kAccessorySize}});
        // The ring draws black for anything but dark, so automatic has to be resolved first.
        view->setStyle(resolvedStyle(style_));
        view->setProgress(progress);
        replaceAccessory(view);
    }
    // Read after the ring has clamped the value: 1.7 gives "100%".
    textLabel_->setStringValue(text ? *text : view->progressText());
    relayout();
}

// Leaves margins of 20 around the content and 20 between accessory and text. A 100 by 20 label
// alone gives a panel of 140 by 60; under a 40 by 40 accessory it gives 140 by 120, with the
// accessory at (50, 20) and the label at (20, 80).
void ZrHud::relayout() {
    CGSize label = CGSizeZero;
    // Without text the height stays zero, which the accessory branch below reads as no label and
    // so leaves out the gap.
    if (!textLabel_->stringValue().empty()) label = textLabel_->sizeThatFits({kTextWidth, 0});
    textLabel_->setFrameSize(label);
    auto background = parentWindow();
    if (!background) return;

    CGRect reference = background->frame();
    CGFloat width = 0, height = 0;
    if (!customView_) {
        height = label.height + 40;
        // Never narrower than high: a 10 by 20 label gives a square of 60.
        width = std::max(label.width + 40, height);
        hudView_->setFrameSize({width, height});
        textLabel_->setFrameOrigin({20, 20});
    } else {
        CGSize accessory = customView_->frame().size;
        height = accessory.height + 40;
        if (label.height > 0) height += label.height + 20;
        width = std::max(std::max(label.width, accessory.width) + 40, height);
        hudView_->setFrameSize({width, height});
        customView_->setFrameOrigin({(width - accessory.width) / 2, 20});
        textLabel_->setFrameOrigin({(width - label.width) / 2, accessory.height + 40});
    }
    CGPoint origin{reference.origin.x + (reference.size.width - width) / 2,
                   reference.origin.y + (reference.size.height - height) / 2};
    setFrame({origin, {width, height}}, true);
    hudView_->setFrameOrigin({0, 0});
}
