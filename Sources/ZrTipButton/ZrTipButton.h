#pragma once
// An image button with a hover tip: while the pointer is over it (or it has
// the keyboard) a small tip window shows one line under it and the image
// takes the accent colour. With a second image or tip it toggles, and the
// "on" state shows the second tip. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSButton.h"
#include "AppKit/NSImage.h"

class ZrTipWindow;

class ZrTipButton : public NSButton {
public:
    // Used by every button whose own isShowTip is none; true at start.
    static bool isShowTipDefault;

    using NSButton::NSButton;
    ~ZrTipButton() override;
    std::string className() const override { return "ZrTipButton"; }

    // The factory of the receiving class: a subclass passes its own maker.
    template <class T = ZrTipButton>
    static std::shared_ptr<T> create(std::shared_ptr<NSImage> image, std::optional<std::string> tip,
                                     std::shared_ptr<NSImage> alternateImage, std::optional<std::string> alternateTip,
                                     bool adjustAlternateImage, bool isBordered) {
        auto button = std::make_shared<T>(CGRectZero);
        button->configure(std::move(image), std::move(tip), std::move(alternateImage), std::move(alternateTip),
                          adjustAlternateImage, isBordered);
        return button;
    }

    virtual std::optional<bool> isShowTip() const { return isShowTip_; }
    virtual void setShowTip(std::optional<bool> on) { isShowTip_ = on; }
    virtual const std::optional<std::string>& tip() const { return tip_; }
    virtual void setTip(std::optional<std::string> tip) { tip_ = std::move(tip); }
    virtual const std::optional<std::string>& alternateTip() const { return alternateTip_; }
    virtual void setAlternateTip(std::optional<std::string> tip) { alternateTip_ = std::move(tip); }
    virtual bool adjustAlternateImage() const { return adjustAlternateImage_; }
    virtual void setAdjustAlternateImage(bool on) { adjustAlternateImage_ = on; }
    virtual const std::shared_ptr<ZrTipWindow>& tipWindow() const { return tipWindow_; }
    virtual void setTipWindow(std::shared_ptr<ZrTipWindow> window) { tipWindow_ = std::move(window); }
    virtual void showTip();
    virtual void hideTip();

    void setHidden(bool hidden) override;
    void setState(NSControlStateValue state) override;
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    std::optional<std::string> accessibilityLabel() const override { return currentTip(); }
    void viewDidMoveToSuperview() override;
    void updateTrackingAreas() override;
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;
    void mouseCancelled(const std::shared_ptr<NSEvent>& e) override;

protected:
    void configure(std::shared_ptr<NSImage> image, std::optional<std::string> tip,
                   std::shared_ptr<NSImage> alternateImage, std::optional<std::string> alternateTip,
                   bool adjustAlternateImage, bool isBordered);

private:
    std::optional<std::string> currentTip() const;
    void tint(const std::shared_ptr<NSColor>& whenAdjusting);

    std::optional<bool> isShowTip_;
    std::optional<std::string> tip_;
    std::optional<std::string> alternateTip_;
    bool adjustAlternateImage_ = true;
    std::shared_ptr<ZrTipWindow> tipWindow_;
};
