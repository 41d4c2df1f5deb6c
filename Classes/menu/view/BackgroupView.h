#pragma once
// The detail window's translucent backdrop: glass with rounded corners on
// the systems that have it, the popover material blended within the window
// before; it fills the view. Flipped. Main thread only.

#include <memory>

#include "ZrFlipView/ZrFlipView.h"

class BackgroupView : public ZrFlipView {
public:
    explicit BackgroupView(CGRect frame = CGRectZero);
    static std::shared_ptr<BackgroupView> create(CGRect frame = CGRectZero) {
        return std::make_shared<BackgroupView>(frame);
    }
    std::string className() const override { return "BackgroupView"; }

    // Adds the backdrop view.
    virtual void setupUI();
    // Every subview fills the view.
    void layout() override;
};
