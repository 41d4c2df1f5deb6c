/*
 * Draws one permission of the guide as a row and sends its clicks to the shared manager. create()
 * builds the subviews, configure() fills them from the model, and refresh() then brings checkbox
 * and button in line with the permission's real state. The subviews are made on first use by their
 * getters, so the other methods can call these in any order. A click changes no state itself; it
 * opens the settings page.
 */
#include "ZrPermissionManager/ZrPermissionItem.h"

#include "ZrPermissionManager/PermissionResources.h"
#include "ZrPermissionManager/ZrPermissionManager.h"

namespace {

struct RowContent {
    const char* icon;
    const char* titleKey;
};

std::optional<RowContent> contentFor(ZrPermissionAuthType type) {
    switch (type) {
    case ZrPermissionAuthType::accessibility:
        return RowContent{"Accessbility@2x.png", "Accessibility permission authorization"};
    case ZrPermissionAuthType::fullDiskAccess: return RowContent{"Folder@2x.png", "Full disk access authorization"};
    case ZrPermissionAuthType::screenCapture:
        return RowContent{"ScreenRecording@2x.png", "Screen recording permission authorization"};
    case ZrPermissionAuthType::none: break;
    }
    return std::nullopt;
}

// Valid only because both buttons are given the row itself as their target.
ZrPermissionItem& row(NSObject& target) { return static_cast<ZrPermissionItem&>(target); }

}  // namespace

// The subviews are added here and not in the constructor because the buttons take self() as
// target, which needs the row to be owned by a shared pointer already.
std::shared_ptr<ZrPermissionItem> ZrPermissionItem::create(CGRect frame) {
    auto item = std::make_shared<ZrPermissionItem>(frame);
    item->addSubview(item->iconView());
    item->addSubview(item->checkBtn());
    item->addSubview(item->infoLabel());
    item->addSubview(item->authBtn());
    return item;
}

const std::shared_ptr<NSImageView>& ZrPermissionItem::iconView() {
    if (!iconView_) {
        iconView_ = std::make_shared<NSImageView>();
        iconView_->setImageScaling(NSImageScaling::proportionallyUpOrDown);
    }
    return iconView_;
}

const std::shared_ptr<NSButton>& ZrPermissionItem::checkBtn() {
    if (!checkBtn_)
        checkBtn_ = NSButton::checkboxWithTitle("", self(), [](NSObject& target, const auto&) { row(target).checkBtnClick(); });
    return checkBtn_;
}

const std::shared_ptr<NSTextField>& ZrPermissionItem::infoLabel() {
    if (!infoLabel_) {
        infoLabel_ = NSTextField::labelWithString("");
        infoLabel_->setEditable(false);
        infoLabel_->setFont(NSFont::systemFontOfSize(10));
        infoLabel_->setTextColor(NSColor::lightGrayColor());
    }
    return infoLabel_;
}

const std::shared_ptr<NSButton>& ZrPermissionItem::authBtn() {
    if (!authBtn_) {
        authBtn_ = NSButton::buttonWithTitle(zr::permission::text("Authorize"), self(),
                                             [](NSObject& target, const auto&) { row(target).authBtnClick(); });
        authBtn_->setBezelColor(NSColor::controlAccentColor());
    }
    return authBtn_;
}

void ZrPermissionItem::configure() {
    if (!model_) return;
    // A type of none has no content, so icon and title stay as they are.
    if (auto content = contentFor(model_->authType())) {
        iconView()->setImage(zr::permission::image(content->icon));
        checkBtn()->setTitle(zr::permission::text(content->titleKey));
    }
    if (!model_->desc().empty()) infoLabel()->setStringValue("*" + model_->desc());
    refresh();
}

// Returns whether the permission is granted. A row without a model asks for none, which counts as
// granted: box ticked, button hidden.
bool ZrPermissionItem::refresh() {
    const auto type = model_ ? model_->authType() : ZrPermissionAuthType::none;
    const bool granted = ZrPermissionManager::shared()->isAllAuthorized({type});
    checkBtn()->setState(granted ? NSControlStateValueOn : NSControlStateValueOff);
    authBtn()->setHidden(granted);
    return granted;
}

void ZrPermissionItem::checkBtnClick() {
    auto& box = checkBtn();
    // AppKit has already toggled the checkbox when the action runs, so this turns it back: a click
    // on an empty box sets it on, and here it goes off again. The tick thus changes only through
    // refresh().
    box->setState(box->state() == NSControlStateValueOff ? NSControlStateValueOn : NSControlStateValueOff);
    authBtnClick();
}

void ZrPermissionItem::authBtnClick() {
    if (model_) ZrPermissionManager::shared()->openSetting(model_->authType());
}

void ZrPermissionItem::layout() {
    NSView::layout();
    auto& icon = iconView();
    auto& box = checkBtn();
    auto& label = infoLabel();
    auto& button = authBtn();
    // Sizes first: the positions below depend on the fitted heights and widths.
    box->sizeToFit();
    label->sizeToFit();
    button->sizeToFit();
    const CGFloat width = frame().size.width, height = frame().size.height;
    // In a row 60 high the icon starts at 5 and its middle is at 15; a box 18 high starts at 6 to
    // share that middle, and the label starts at 35.
    CGFloat iconTop = height / 2 - 25;
    CGFloat boxTop = iconTop + 10 - box->frame().size.height / 2;
    // Without a description there is one line only, so it moves to the middle: at height 60 both
    // start at 20.
    if (label->stringValue().empty()) iconTop = boxTop = height / 2 - 10;
    icon->setFrame({{0, iconTop}, {20, 20}});
    box->setFrameOrigin({30, boxTop});
    label->setFrameOrigin({30, height / 2 + 5});
    const CGSize buttonSize = button->frame().size;
    // Flush with the right edge and centred in height: a button 70 wide in a row of 300 starts at
    // 230.
    button->setFrameOrigin({width - buttonSize.width, height / 2 - buttonSize.height / 2});
}
