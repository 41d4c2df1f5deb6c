#pragma once
// A control that draws nothing of its own, takes keyboard focus when
// pressed and sends its action when the button is released inside its
// bounds; subclasses add drawing, layout and titles. Flipped (origin at the
// top left). Main thread only.

#include "AppKit/NSControl.h"

class ZrControl : public NSControl {
public:
    using NSControl::NSControl;
    static std::shared_ptr<ZrControl> create(CGRect frame = CGRectZero) { return std::make_shared<ZrControl>(frame); }
    std::string className() const override { return "ZrControl"; }

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override { return true; }

    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;

protected:
    bool sendsActionOnRelease() const override { return false; }

private:
    bool eventInside(const std::shared_ptr<NSEvent>& e) const;
};
