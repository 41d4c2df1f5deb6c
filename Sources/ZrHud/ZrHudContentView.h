#pragma once
// The rounded (radius 10) vibrant body of a heads-up panel; its material
// follows the panel's style. Flipped: accessories and text are placed from
// the top. Main thread only.

#include <memory>

#include "AppKit/NSVisualEffectView.h"
#include "ZrHud/ZrHudStyle.h"

class ZrHudContentView : public NSView {
public:
    explicit ZrHudContentView(CGRect frame);
    static std::shared_ptr<ZrHudContentView> create(CGRect frame = CGRectZero);
    std::string className() const override { return "ZrHudContentView"; }
    bool isFlipped() const override { return true; }

    ZrHudStyle style() const { return style_; }
    // Vibrant dark for dark, vibrant light for every other value.
    void setStyle(ZrHudStyle style);
    const std::shared_ptr<NSVisualEffectView>& visualEffectView();

    void layout() override;

    static constexpr CGFloat kCornerRadius = 10;

private:
    ZrHudStyle style_ = ZrHudStyle::dark;
    std::shared_ptr<NSVisualEffectView> visualEffectView_;
};
