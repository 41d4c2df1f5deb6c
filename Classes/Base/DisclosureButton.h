#pragma once
// The chevron on the right of an expandable outline row: a borderless
// toggle button with the tag 9999 (by which the outline view finds it in a
// row view) whose 10 x 10 icon points right when collapsed and down when
// expanded. The icon lets clicks through to the button. Main thread only.

#include <memory>

#include "AppKit/NSButton.h"
#include "AppKit/NSImageView.h"

class DisclosureButton : public NSButton {
public:
    static constexpr long kTag = 9999;
    explicit DisclosureButton(CGRect frame = CGRectZero);
    static std::shared_ptr<DisclosureButton> create(CGRect frame = CGRectZero) {
        return std::make_shared<DisclosureButton>(frame);
    }
    std::string className() const override { return "DisclosureButton"; }

    const std::shared_ptr<NSImageView>& iconView();
    void setIconView(std::shared_ptr<NSImageView> view) { iconView_ = std::move(view); }

    // On shows "chevron.down", off "chevron.right".
    void setState(NSControlStateValue state) override;
    void layout() override;

private:
    std::shared_ptr<NSImageView> iconView_;
};
