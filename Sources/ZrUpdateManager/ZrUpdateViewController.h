#pragma once
// The content of the update window: the release notes of a newer version
// (plain text, never markup) in a scroller-less scroll view, and the
// buttons Skip This Version, Cancel and Update along the bottom. Main
// thread only.

#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSViewController.h"

class NSButton;
class NSScrollView;
class NSTextView;
class NSVisualEffectView;

class ZrUpdateViewController : public NSViewController {
public:
    ZrUpdateViewController() = default;
    std::string className() const override { return "ZrUpdateViewController"; }

    const std::optional<std::string>& info() const { return info_; }
    void setInfo(std::optional<std::string> info) { info_ = std::move(info); }
    const std::optional<std::string>& newVersion() const { return newVersion_; }
    void setNewVersion(std::optional<std::string> version) { newVersion_ = std::move(version); }
    bool showSkipButton() const { return showSkipButton_; }
    void setShowSkipButton(bool on) { showSkipButton_ = on; }

    // Closes the window and remembers the version as skipped.
    void skip();
    void cancel();
    // Opens the store link (when there is one), then closes the window.
    void update();

    // Puts the notes in the text view and sizes it and the window to them.
    void reloadInfo();

    const std::shared_ptr<NSVisualEffectView>& effectView();
    const std::shared_ptr<NSScrollView>& scrollView();
    const std::shared_ptr<NSTextView>& infoView();
    const std::shared_ptr<NSButton>& skipBtn();
    const std::shared_ptr<NSButton>& cancelBtn();
    const std::shared_ptr<NSButton>& updateBtn();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    void closeWindow();

    std::optional<std::string> info_;
    std::optional<std::string> newVersion_;
    bool showSkipButton_ = true;
    std::shared_ptr<NSVisualEffectView> effectView_;
    std::shared_ptr<NSScrollView> scrollView_;
    std::shared_ptr<NSTextView> infoView_;
    std::shared_ptr<NSButton> skipBtn_, cancelBtn_, updateBtn_;
};
