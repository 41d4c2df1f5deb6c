#pragma once
// A small rounded text button drawn with a flat border layer; its title
// brightens while the pointer is over it (and the button is enabled).
// Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSTextField.h"
#include "menu/view/BorderLayer.h"
#include "ZrFlipView/ZrControl.h"

class OperateButton : public ZrControl {
public:
    explicit OperateButton(CGRect frame = CGRectZero);
    // A button with its hover tracker attached; buttons are made this way.
    static std::shared_ptr<OperateButton> create(CGRect frame = CGRectZero);
    std::string className() const override { return "OperateButton"; }

    // The title's size unless an owner needs it smaller.
    static constexpr CGFloat kTitleFontSize = 10;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<NSTextField>& titleLabel();
    const std::shared_ptr<BorderLayer>& borderLayer();

    // Also sets the title's colour.
    void setHighlighted(bool on) override;
    // The label's size plus 3 points on every side; the origin stays.
    void sizeToFit() override;
    void layout() override;

private:
    void attachHoverTracker();

    std::string title_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<BorderLayer> borderLayer_;
};
