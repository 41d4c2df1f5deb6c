/*
 * Builds and lays out the permission guide, and turns its button clicks into closures or workspace
 * calls. Each control is made on first use by its getter, which loadView calls to fill the root
 * view. reloadItems then turns authTypes_ into rows inside the box, refresh polls those rows, and
 * viewDidLayout places everything. The rows are not stored in a member: they are found again among
 * the box's subviews, so the box's content view is the one record of them. Set authTypes_ before
 * calling reloadItems, as both the rows and the heights come from it.
 */
#include "ZrPermissionManager/ZrPermissionViewController.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/NSBundle.h"
#include "NSControl/TextFieldConveniences.h"
#include "ZrPermissionManager/PermissionResources.h"
#include "ZrPermissionManager/ZrPermissionItem.h"
#include "ZrPermissionManager/ZrPermissionManager.h"
#include "ZrPermissionManager/ZrPermissionView.h"

namespace {

// The cast is unchecked, so these actions may only be given to buttons whose target is a
// ZrPermissionViewController; each button here passes self().
ZrPermissionViewController& guide(NSObject& target) { return static_cast<ZrPermissionViewController&>(target); }

// Returns its own list of owning pointers in subview order, so reloadItems can take rows out of
// the content view while looping. Subviews of other types are left out.
std::vector<std::shared_ptr<ZrPermissionItem>> rowsIn(NSView& content) {
    std::vector<std::shared_ptr<ZrPermissionItem>> rows;
    for (const auto& sub : content.subviews())
        if (auto item = std::dynamic_pointer_cast<ZrPermissionItem>(sub)) rows.push_back(std::move(item));
    return rows;
}

}  // namespace

const std::shared_ptr<NSVisualEffectView>& ZrPermissionViewController::effectView() {
    if (!effectView_) {
        effectView_ = std::make_shared<NSVisualEffectView>();
        effectView_->setBlendingMode(NSVisualEffectBlendingMode::behindWindow);
    }
    return effectView_;
}

const std::shared_ptr<NSTextField>& ZrPermissionViewController::titleLabel() {
    if (!titleLabel_) {
        // The text and application name are fixed when the label is first made; later calls return
        // the same label.
        titleLabel_ = NSTextField::wrappingLabelWithString(
            zr::permission::text("Permission sub Title", ZrPermissionManager::appName()));
        titleLabel_->setFont(NSFont::systemFontOfSize(15));
        titleLabel_->setAlignment(NSTextAlignment::center);
    }
    return titleLabel_;
}

const std::shared_ptr<NSButton>& ZrPermissionViewController::openBtn() {
    if (!openBtn_) {
        auto image = zr::permission::image("search_finder@2x.png");
        image->setTemplate(true);
        openBtn_ = NSButton::buttonWithImage(image, self(),
                                             [](NSObject& target, const auto&) { guide(target).displayInFinder(); });
        openBtn_->setBordered(false);
        openBtn_->setToolTip(zr::permission::text("Display in Finder"));
    }
    return openBtn_;
}

const std::shared_ptr<ZrPermissionBoxView>& ZrPermissionViewController::box() {
    if (!box_) box_ = std::make_shared<ZrPermissionBoxView>();
    return box_;
}

const std::shared_ptr<NSButton>& ZrPermissionViewController::lookBtn() {
    if (!lookBtn_) {
        lookBtn_ = NSButton::buttonWithTitle(zr::permission::text("View permission setting tutorail"), self(),
                                             [](NSObject& target, const auto&) { guide(target).lookTutorialVideo(); });
        lookBtn_->setBezelColor(NSColor::controlAccentColor());
        const auto& link = ZrPermissionManager::shared()->tutorialLink();
        // Visibility is decided once, when the button is made. A tutorial link set on the manager
        // afterwards does not show or hide an existing button, so set it before the guide is
        // built.
        lookBtn_->setHidden(!link || link->empty());
    }
    return lookBtn_;
}

const std::shared_ptr<NSButton>& ZrPermissionViewController::quitBtn() {
    if (!quitBtn_)
        quitBtn_ = NSButton::buttonWithTitle(zr::permission::text("Quit App"), self(),
                                             [](NSObject& target, const auto&) { guide(target).quitApp(); });
    return quitBtn_;
}

const std::shared_ptr<NSButton>& ZrPermissionViewController::skipBtn() {
    if (!skipBtn_)
        skipBtn_ = NSButton::buttonWithTitle(zr::permission::text("Skip"), self(),
                                             [](NSObject& target, const auto&) { guide(target).skip(); });
    return skipBtn_;
}

void ZrPermissionViewController::loadView() {
    auto root = std::make_shared<ZrPermissionView>(CGRect{{0, 0}, {600, 300}});
    // The effect view goes in first so that it lies behind its siblings. The list names its
    // element type because the getters return different pointer types.
    for (const std::shared_ptr<NSView>& sub : std::initializer_list<std::shared_ptr<NSView>>{
             effectView(), titleLabel(), openBtn(), box(), lookBtn(), quitBtn(), skipBtn()})
        root->addSubview(sub);
    setView(root);
}

void ZrPermissionViewController::reloadItems() {
    const auto& content = box()->contentView();
    // Old rows go first; otherwise a second call would leave them beside the new ones, and refresh
    // and viewDidLayout would count both.
    for (const auto& row : rowsIn(*content)) row->removeFromSuperview();
    for (const auto& model : authTypes_) {
        auto row = ZrPermissionItem::create();
        row->setModel(model);
        row->configure();
        content->addSubview(row);
    }
    // Without a window the rows are still rebuilt and only the resizing is skipped.
    if (auto window = view()->window()) {
        const auto n = static_cast<CGFloat>(authTypes_.size());
        CGRect frame = window->frame();
        // The first two terms are the box height used in viewDidLayout; 180 covers the rest, of
        // which 60 + 20 + 10 are fixed gaps and 90 remain for title, buttons and bottom margin.
        // With the default sizes, three rows give 25 * 4 + 50 * 3 + 180 = 430. Change both
        // formulas together.
        frame.size.height = itemSpace_ * (n + 1) + itemHeight_ * n + 180;
        window->setFrame(frame, true);
    }
    view()->setNeedsLayout(true);
}

void ZrPermissionViewController::refresh() {
    // The handler may close the guide and drop this controller.
    auto keep = self();
    // The loop goes on after a refusal so that every row updates its display, not just those up to
    // the first one missing.
    bool all = true;
    for (const auto& row : rowsIn(*box()->contentView()))
        if (!row->refresh()) all = false;
    if (all && allAuthPassedHandler_) allAuthPassedHandler_();
}

void ZrPermissionViewController::displayInFinder() {
    NSWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(
        {NSURL::fileURLWithPath(NSBundle::mainBundle()->bundlePath(), true)});
}

void ZrPermissionViewController::lookTutorialVideo() {
    const auto& link = ZrPermissionManager::shared()->tutorialLink();
    if (!link) return;
    // A link that forms no URL gives null here, and the click does nothing.
    if (auto url = NSURL::URLWithString(*link)) NSWorkspace::sharedWorkspace()->openURL(url);
}

void ZrPermissionViewController::quitApp() {
    if (quitHandler_) quitHandler_();
    NSApp()->terminate();
}

void ZrPermissionViewController::skip() {
    // Closing the guide is left to the handler; without one the click has no effect.
    if (skipHandler_) skipHandler_();
}

void ZrPermissionViewController::viewDidLayout() {
    NSViewController::viewDidLayout();
    const auto& root = view();
    const CGFloat width = root->frame().size.width;
    effectView()->setFrame(root->bounds());
    openBtn()->setFrame({{width - 26, 8}, {18, 18}});

    auto& title = *titleLabel();
    // The title may wrap within 40 points on either side. In a 600-point view it gets at most 520,
    // and a measured width of 300 puts it at x = 150.
    const CGSize titleSize = zr::sizeWith(title, width - 80);
    title.setFrameOrigin({(width - titleSize.width) / 2, 60});

    const auto n = static_cast<CGFloat>(authTypes_.size());
    auto& panel = *box();
    // The box starts below the measured title, so a title that wraps to more lines pushes the box
    // and the buttons down.
    panel.setFrame({{40, CGRectGetMaxY(title.frame()) + 20}, {width - 80, itemSpace_ * (n + 1) + itemHeight_ * n}});
    // The rows are placed in the content view's new size, not the old one.
    panel.layout();
    const auto& content = panel.contentView();
    auto rows = rowsIn(*content);
    CGFloat y = itemSpace_;
    // Going backwards gives the last row the lowest y: with the default sizes three rows get y =
    // 175, 100 and 25 from first to last. That reads in model order from the top when the content
    // view's y runs upwards.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        (*it)->setFrame({{30, y}, {content->frame().size.width - 60, itemHeight_}});
        y = CGRectGetMaxY((*it)->frame()) + itemSpace_;
    }

    const CGRect panelFrame = panel.frame();
    const CGFloat top = CGRectGetMaxY(panelFrame) + 10;
    for (const auto& button : {lookBtn(), quitBtn(), skipBtn()}) button->sizeToFit();
    lookBtn()->setFrameOrigin({panelFrame.origin.x, top});
    // Skip ends at the panel's right edge and quit sits 5 points to its left, so both need their
    // fitted widths first. With the edge at 560 and widths of 60 and 80, skip starts at 500 and
    // quit at 415.
    const CGFloat skipX = CGRectGetMaxX(panelFrame) - skipBtn()->frame().size.width;
    skipBtn()->setFrameOrigin({skipX, top});
    quitBtn()->setFrameOrigin({skipX - 5 - quitBtn()->frame().size.width, top});
}
