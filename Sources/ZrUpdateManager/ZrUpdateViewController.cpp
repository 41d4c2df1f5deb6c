/*
 * Builds the update window's content and carries out the user's choice. Views are created on first
 * use by their accessors, put into the view once it loads and placed again on each layout. The
 * notes and version must be set from outside, and reloadInfo must follow setInfo, since setting
 * the text alone doesn't touch the view. Skipping leaves the version in the user defaults, where
 * the manager's next silent check reads it; updating takes its link from the shared manager. All
 * three choices close the window.
 */
#include "ZrUpdateManager/ZrUpdateViewController.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSScrollView.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTextView.h"
#include "AppKit/NSVisualEffectView.h"
#include "AppKit/NSWindow.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSProcessInfo.h"
#include "ZrUpdateManager/UpdateTexts.h"
#include "ZrUpdateManager/ZrUpdateManager.h"

namespace {

// The window's width less the 20-point margins that viewDidLayout leaves on both sides. If one of
// them changes, the measured height no longer fits the wrapped text.
constexpr CGFloat kTextWidth = 460;
constexpr CGFloat kWindowWidth = 500;
constexpr CGFloat kMaximumWindowHeight = 600;

// The action that calls `method` on the controller the button targets.
NSControlAction call(void (ZrUpdateViewController::*method)()) {
    // The cast is unchecked, so this action may only be given to a control whose target is a
    // ZrUpdateViewController, as the three buttons below do.
    return [method](NSObject& target, const std::shared_ptr<NSControl>&) {
        (static_cast<ZrUpdateViewController&>(target).*method)();
    };
}

}  // namespace

const std::shared_ptr<NSVisualEffectView>& ZrUpdateViewController::effectView() {
    if (!effectView_) {
        effectView_ = std::make_shared<NSVisualEffectView>();
        effectView_->setBlendingMode(NSVisualEffectBlendingMode::behindWindow);
    }
    return effectView_;
}

const std::shared_ptr<NSTextView>& ZrUpdateViewController::infoView() {
    if (!infoView_) {
        infoView_ = std::make_shared<NSTextView>();
        // reloadInfo reads this font back to measure the notes, so a change here carries over to
        // the height.
        infoView_->setFont(NSFont::systemFontOfSize(13));
        infoView_->setEditable(false);
        infoView_->setDrawsBackground(false);
    }
    return infoView_;
}

const std::shared_ptr<NSScrollView>& ZrUpdateViewController::scrollView() {
    if (!scrollView_) {
        scrollView_ = std::make_shared<NSScrollView>();
        scrollView_->setHasHorizontalScroller(false);
        scrollView_->setHasVerticalScroller(false);
        scrollView_->setDrawsBackground(false);
        scrollView_->setAutomaticallyAdjustsContentInsets(false);
        scrollView_->setContentInsets({0, 0, 0, 0});
        // Creates the text view if it doesn't exist yet. Notes taller than the visible area are
        // reached by scrolling, even without scrollers.
        scrollView_->setDocumentView(infoView());
    }
    return scrollView_;
}

const std::shared_ptr<NSButton>& ZrUpdateViewController::skipBtn() {
    if (!skipBtn_)
        skipBtn_ = NSButton::buttonWithTitle(zr::update::text("Skip This Version"), self<ZrUpdateViewController>(),
                                             call(&ZrUpdateViewController::skip));
    return skipBtn_;
}

const std::shared_ptr<NSButton>& ZrUpdateViewController::cancelBtn() {
    if (!cancelBtn_)
        cancelBtn_ = NSButton::buttonWithTitle(zr::update::text("Cancel"), self<ZrUpdateViewController>(),
                                               call(&ZrUpdateViewController::cancel));
    return cancelBtn_;
}

const std::shared_ptr<NSButton>& ZrUpdateViewController::updateBtn() {
    if (!updateBtn_) {
        updateBtn_ = NSButton::buttonWithTitle(zr::update::text("Update"), self<ZrUpdateViewController>(),
                                               call(&ZrUpdateViewController::update));
        updateBtn_->setBezelColor(NSColor::controlAccentColor());
    }
    return updateBtn_;
}

void ZrUpdateViewController::loadView() {
    // The window's first content size, so that taking the view on does not
    // shrink the window before the notes size it.
    setView(std::make_shared<NSView>(CGRect{{0, 0}, {kWindowWidth, 300}}));
}

void ZrUpdateViewController::viewDidLoad() {
    NSViewController::viewDidLoad();
    // Later subviews lie in front, so the effect view has to come first or it would cover the
    // notes and buttons.
    for (const auto& subview : std::initializer_list<std::shared_ptr<NSView>>{
             effectView(), scrollView(), skipBtn(), cancelBtn(), updateBtn()})
        view()->addSubview(subview);
}

// Places the buttons from the right edge inwards and gives the notes what is left. At 500 by 400,
// with an update button 80 by 32 and a cancel button 70 wide, update starts at 400 and cancel at
// 325. The notes start at 10 + 32 + 10 = 52 and get 400 - 52 - 40 = 308 points of height.
void ZrUpdateViewController::viewDidLayout() {
    NSViewController::viewDidLayout();
    const CGSize size = view()->frame().size;
    const CGFloat W = size.width, H = size.height;
    effectView()->setFrame(view()->bounds());
    // Sizes come before origins: the positions below are computed from the fitted widths and
    // height, which vary with the translated titles.
    updateBtn()->sizeToFit();
    cancelBtn()->sizeToFit();
    skipBtn()->sizeToFit();
    const CGSize update = updateBtn()->frame().size, cancel = cancelBtn()->frame().size;
    updateBtn()->setFrameOrigin({W - 20 - update.width, 10});
    cancelBtn()->setFrameOrigin({updateBtn()->frame().origin.x - 5 - cancel.width, 10});
    skipBtn()->setFrameOrigin({20, 10});
    const CGFloat y = CGRectGetMaxY(updateBtn()->frame()) + 10;
    scrollView()->setFrame({{20, y}, {W - 40, H - y - 40}});
}

// Measures the notes at a fixed width and unlimited height, then fits the text view and the window
// to the result. Without a window only the text view is resized, so the view should already be in
// its window when this is called.
void ZrUpdateViewController::reloadInfo() {
    const auto& textView = infoView();
    textView->setString(info_.value_or(""));
    NSStringAttributes attributes;
    attributes.font = textView->font();
    const CGFloat h = boundingRectWithSize(textView->string(), {kTextWidth, INFINITY},
                                           NSStringDrawingUsesLineFragmentOrigin, attributes)
                          .size.height;
    textView->setFrame({{0, 0}, {kTextWidth, h}});
    auto window = view()->window();
    if (window) {
        const bool is26 = NSProcessInfo::processInfo()->operatingSystemVersion().majorVersion >= 26;
        // Height added to the notes for everything around them. Notes of 250 points give a window
        // of 335 from system 26 on and 350 before; notes of 600 exceed the limit either way, so
        // the window stops at 600 and the notes scroll.
        const CGFloat chrome = is26 ? 85 : 100;
        window->setFrame({{0, 0}, {kWindowWidth, std::min(h + chrome, kMaximumWindowHeight)}}, true);
        // The frame above puts the window at the screen's origin, so it has to be centred after
        // each resize.
        window->center();
    }
}

void ZrUpdateViewController::closeWindow() {
    if (auto window = view()->window()) window->close();
}

// The members can still be read after closing, because the window controller that holds this
// object is released in a later main queue block. With no version set, the key is removed, which
// also forgets an earlier skip.
void ZrUpdateViewController::skip() {
    closeWindow();
    auto defaults = NSUserDefaults::standardUserDefaults();
    if (newVersion_)
        defaults->setObject(Any(*newVersion_), kZrUpdateSkipVersionKey);
    else
        defaults->removeObjectForKey(kZrUpdateSkipVersionKey);
    defaults->synchronize();
}

void ZrUpdateViewController::cancel() { closeWindow(); }

void ZrUpdateViewController::update() {
    // Read from the shared manager at the moment of the click, so that instance must be the one
    // that was set up. Without a usable link the window just closes.
    const auto& link = ZrUpdateManager::shared()->appStoreUrl();
    if (link)
        if (auto url = NSURL::URLWithString(*link)) NSWorkspace::sharedWorkspace()->openURL(url);
    closeWindow();
}
