#pragma once
// One row of the permission guide: the permission's icon, a check box
// titled with its name that shows whether it is granted (the user cannot
// toggle it: a click opens the settings page instead), an optional note
// below, and an Authorize button on the right while it is not granted.
// Flipped. Main thread.

#include <memory>

#include "AppKit/NSButton.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSView.h"
#include "ZrPermissionManager/ZrPermissionModel.h"

class ZrPermissionItem : public NSView {
public:
    // A row with its icon view, check box, note and button, in that order.
    static std::shared_ptr<ZrPermissionItem> create(CGRect frame = CGRectZero);
    explicit ZrPermissionItem(CGRect frame) : NSView(frame) {}
    std::string className() const override { return "ZrPermissionItem"; }
    bool isFlipped() const override { return true; }

    const std::shared_ptr<NSImageView>& iconView();
    const std::shared_ptr<NSButton>& checkBtn();
    const std::shared_ptr<NSTextField>& infoLabel();
    const std::shared_ptr<NSButton>& authBtn();
    const std::shared_ptr<ZrPermissionModel>& model() const { return model_; }
    void setModel(std::shared_ptr<ZrPermissionModel> model) { model_ = std::move(model); }

    // Icon, title and note of the model's permission, then refresh().
    void configure();
    // Shows whether the permission is granted (as the manager answers,
    // without asking the user); returns that answer.
    bool refresh();
    // Undoes the click's toggle, then does what the Authorize button does.
    void checkBtnClick();
    // Opens the settings page of the model's permission.
    void authBtnClick();

    void layout() override;

private:
    std::shared_ptr<NSImageView> iconView_;
    std::shared_ptr<NSButton> checkBtn_;
    std::shared_ptr<NSTextField> infoLabel_;
    std::shared_ptr<NSButton> authBtn_;
    std::shared_ptr<ZrPermissionModel> model_;
};
