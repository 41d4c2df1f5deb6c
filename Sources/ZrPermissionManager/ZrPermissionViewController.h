#pragma once
// The permission guide's content: a title naming the application, a
// button that shows the application in the file manager, a panel with one
// row per needed permission, and the tutorial, quit and skip buttons. It
// reports through its closures only; the manager fills, refreshes and
// closes it. Main thread.

#include <functional>
#include <memory>

#include "AppKit/NSButton.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSVisualEffectView.h"
#include "ZrPermissionManager/ZrPermissionBoxView.h"
#include "ZrPermissionManager/ZrPermissionModel.h"

class ZrPermissionViewController : public NSViewController {
public:
    using Handler = std::function<void()>;
    std::string className() const override { return "ZrPermissionViewController"; }

    const ZrPermissionModels& authTypes() const { return authTypes_; }
    void setAuthTypes(ZrPermissionModels authTypes) { authTypes_ = std::move(authTypes); }
    const Handler& allAuthPassedHandler() const { return allAuthPassedHandler_; }
    void setAllAuthPassedHandler(Handler handler) { allAuthPassedHandler_ = std::move(handler); }
    const Handler& skipHandler() const { return skipHandler_; }
    void setSkipHandler(Handler handler) { skipHandler_ = std::move(handler); }
    const Handler& quitHandler() const { return quitHandler_; }
    void setQuitHandler(Handler handler) { quitHandler_ = std::move(handler); }
    // A row's height, and the gap above, between and below the rows.
    CGFloat itemHeight() const { return itemHeight_; }
    void setItemHeight(CGFloat height) { itemHeight_ = height; }
    CGFloat itemSpace() const { return itemSpace_; }
    void setItemSpace(CGFloat space) { itemSpace_ = space; }

    const std::shared_ptr<NSVisualEffectView>& effectView();
    const std::shared_ptr<NSTextField>& titleLabel();
    const std::shared_ptr<NSButton>& openBtn();
    const std::shared_ptr<ZrPermissionBoxView>& box();
    const std::shared_ptr<NSButton>& lookBtn();
    const std::shared_ptr<NSButton>& quitBtn();
    const std::shared_ptr<NSButton>& skipBtn();

    // Rebuilds the rows from authTypes and fits the window's height to
    // them, its bottom edge kept.
    void reloadItems();
    // Updates every row; calls allAuthPassedHandler when all are granted
    // (or there are none).
    void refresh();
    // Shows the application's bundle in the file manager.
    void displayInFinder();
    // Opens the manager's tutorial link when it forms an address.
    void lookTutorialVideo();
    // Calls quitHandler, then terminates the application.
    void quitApp();
    void skip();

    void loadView() override;
    void viewDidLayout() override;

private:
    ZrPermissionModels authTypes_;
    Handler allAuthPassedHandler_, skipHandler_, quitHandler_;
    CGFloat itemHeight_ = 50.0;
    CGFloat itemSpace_ = 25.0;
    std::shared_ptr<NSVisualEffectView> effectView_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<NSButton> openBtn_;
    std::shared_ptr<ZrPermissionBoxView> box_;
    std::shared_ptr<NSButton> lookBtn_, quitBtn_, skipBtn_;
};
