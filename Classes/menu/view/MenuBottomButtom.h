#pragma once
// A tip button of the panel's bottom bar that grows to 1.1 times its size,
// about its centre, while the pointer is over it. Made through
// ZrTipButton::create<MenuBottomButtom>. Main thread only.

#include "ZrTipButton/ZrTipButton.h"

class MenuBottomButtom : public ZrTipButton {
public:
    using ZrTipButton::ZrTipButton;
    std::string className() const override { return "MenuBottomButtom"; }

    // Animates the layer's transform, in 0.2 seconds, to a scaling by `scale`
    // about the centre of the bounds, starting from the transform shown now.
    virtual void applyHoverScale(CGFloat scale);

    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;
    void mouseCancelled(const std::shared_ptr<NSEvent>& e) override;
};
