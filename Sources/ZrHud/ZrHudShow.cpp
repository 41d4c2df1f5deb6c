// Showing and hiding panels over a window.
#include "AppKit/NSApplication.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSProgressIndicator.h"
#include "ZrHud/ZrHud.h"

namespace {

// Can still return null when the application has no key window; both callers check for that.
std::shared_ptr<NSWindow> windowOrKey(std::shared_ptr<NSWindow> window) {
    return window ? window : NSApp()->keyWindow();
}

// The nearly transparent window between a panel and the window it floats
// over: it covers that window, so clicks meant for it land here.
std::shared_ptr<NSWindow> makeBackgroundWindow(const std::shared_ptr<NSWindow>& parent) {
    auto background = NSWindow::create(CGRectZero, NSWindowStyleMaskBorderless);
    background->setStyleMask(NSWindowStyleMaskBorderless);
    background->setOpaque(false);
    // Clicks pass through fully clear parts of a window, so a trace of white is needed to catch
    // them.
    background->setBackgroundColor(NSColor::whiteColor()->colorWithAlphaComponent(0.001));
    background->setLevel(NSPopUpMenuWindowLevel);
    // Copied once, when the panel is shown; as a child window the background then follows the
    // parent's moves.
    background->setFrame(parent->frame(), false);
    background->setMovable(false);
    background->setReleasedWhenClosed(false);
    parent->addChildWindow(background, NSWindowAbove);
    return background;
}

// A panel is not a direct child of the window it covers but sits below its background window, so
// the search descends through windows that are not panels.
void hideTree(const std::shared_ptr<NSWindow>& window) {
    for (const auto& child : window->childWindows()) {
        if (auto hud = std::dynamic_pointer_cast<ZrHud>(child))
            ZrHud::hide(hud);
        else
            hideTree(child);
    }
}

}  // namespace

std::shared_ptr<NSImageView> ZrHud::makeImageView(long tag, ZrHudStyle style) {
    auto view = std::make_shared<NSImageView>(CGRect{{0, 0}, {kAccessorySize, kAccessorySize}});
    // Set first, because setImage() chooses the picture by the tag.
    view->setTag(tag);
    setImage(view, style);
    return view;
}

// The common path of the show functions: window, background, panel, content, layout, then the
// timed hide.
std::shared_ptr<ZrHud> ZrHud::showCustomView(std::shared_ptr<NSView> view, const std::string& text,
                                             std::shared_ptr<NSWindow> window, std::optional<double> duration,
                                             Completion completion) {
    window = windowOrKey(std::move(window));
    // Callers still get a panel they can use, but the view, text and completion are dropped and no
    // hide is scheduled.
    if (!window) return create();
    auto background = makeBackgroundWindow(window);
    auto hud = create();
    hud->setStyle(config.style);
    // Has to come before relayout(), which takes the position from the parent window and stops
    // early without one.
    background->addChildWindow(hud, NSWindowAbove);
    hud->textLabel_->setStringValue(text);
    hud->completionHandler_ = std::move(completion);
    if (view) {
        hud->customView_ = view;
        hud->hudView_->addSubview(view);
    }
    hud->relayout();
    if (duration && *duration >= 0) hideLater(hud, *duration);
    return hud;
}

std::shared_ptr<ZrHud> ZrHud::showText(const std::string& text, std::shared_ptr<NSWindow> window,
                                       std::optional<double> duration, Completion completion) {
    return showCustomView(nullptr, text, std::move(window), duration, std::move(completion));
}

std::shared_ptr<ZrHud> ZrHud::showSuccess(const std::string& text, std::shared_ptr<NSWindow> window,
                                          std::optional<double> duration, Completion completion) {
    // The image is made before the panel exists, so it resolves the configured style itself, by
    // the same rule setStyle() applies to the panel.
    return showCustomView(makeImageView(kSuccessTag, config.style), text, std::move(window), duration,
                          std::move(completion));
}

std::shared_ptr<ZrHud> ZrHud::showError(const std::string& text, std::shared_ptr<NSWindow> window,
                                        std::optional<double> duration, Completion completion) {
    return showCustomView(makeImageView(kErrorTag, config.style), text, std::move(window), duration,
                          std::move(completion));
}

std::shared_ptr<ZrHud> ZrHud::showLoading(const std::string& text, std::shared_ptr<NSWindow> window) {
    auto spinner = std::make_shared<NSProgressIndicator>(CGRect{{0, 0}, {kAccessorySize, kAccessorySize}});
    spinner->setStyle(NSProgressIndicatorStyle::spinning);
    // Without the filter the spinner keeps its own colours and is still shown.
    if (auto filter = spinnerFilter(config.style)) spinner->setContentFilters({filter});
    spinner->startAnimation();
    // A negative duration fails the test in showCustomView(), so no hide is scheduled.
    return showCustomView(spinner, text, std::move(window), -1.0, nullptr);
}

std::shared_ptr<ZrHud> ZrHud::showProgress(float progress, std::optional<std::string> text,
                                           std::shared_ptr<NSWindow> window) {
    auto view = ZrHudProgressView::create({{0, 0}, {kAccessorySize, kAccessorySize}});
    view->setStyle(resolvedStyle(config.style));
    view->setProgress(progress);
    // Taken after setProgress() has worked out the text: 0.256 gives "25%".
    std::string shown = text ? *text : view->progressText();
    return showCustomView(view, shown, std::move(window), -1.0, nullptr);
}

// Unlinks the chain from the top, covered window to background to panel, and then closes both
// windows. The background's parent is read before that link is cut. A panel hidden earlier, or not
// yet shown, has no background; it is just closed and its handler called.
void ZrHud::hide(const std::shared_ptr<ZrHud>& hud) {
    if (!hud) return;
    if (auto background = hud->parentWindow()) {
        // Detached so that the covered window no longer lists a background that is about to close.
        if (auto parent = background->parentWindow()) parent->removeChildWindow(background);
        background->removeChildWindow(hud);
        background->close();
    }
    hud->close();
    // A copy: the handler may replace itself while it runs.
    if (auto handler = hud->completionHandler_) handler();
}

void ZrHud::hideAll(std::shared_ptr<NSWindow> window) {
    window = windowOrKey(std::move(window));
    // With no window given and no key window there is nothing to search, and the call does
    // nothing.
    if (window) hideTree(window);
}
