#pragma once
// The darker box of the panel's background window that lights up while
// the matching tile is hovered. Its layer's background colour is its only
// hover state. Main thread only.

#include <memory>

#include "AppKit/NSVisualEffectView.h"
#include "menu/view/GlassEdgeHighlightView.h"
#include "ZrFlipView/ZrFlipView.h"

class HardwareBox2View : public ZrFlipView {
public:
    explicit HardwareBox2View(CGRect frame = CGRectZero);
    static std::shared_ptr<HardwareBox2View> create(CGRect frame = CGRectZero) {
        return std::make_shared<HardwareBox2View>(frame);
    }
    std::string className() const override { return "HardwareBox2View"; }

    // Fades the content's background to the hover tint (or back to clear)
    // from whatever colour is on screen now.
    virtual void setHover(bool hover);

    const std::shared_ptr<NSVisualEffectView>& bgView();
    const std::shared_ptr<GlassEdgeHighlightView>& contentView();

    void addSubview(const std::shared_ptr<NSView>& view) override;
    void layout() override;

private:
    std::shared_ptr<NSVisualEffectView> bgView_;
    std::shared_ptr<GlassEdgeHighlightView> contentView_;
};
