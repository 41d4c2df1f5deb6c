#pragma once
// The progress accessory of a heads-up panel: a ring with a pie sector that
// starts at the top and grows clockwise, and the share as a whole
// percentage. Flipped. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSView.h"
#include "ZrHud/ZrHudStyle.h"

class ZrHudProgressView : public NSView {
public:
    using NSView::NSView;
    static std::shared_ptr<ZrHudProgressView> create(CGRect frame = CGRectZero);
    std::string className() const override { return "ZrHudProgressView"; }
    bool isFlipped() const override { return true; }

    // White drawing for dark, black for everything else.
    ZrHudStyle style() const { return style_; }
    void setStyle(ZrHudStyle style);
    float progress() const { return progress_; }
    // Kept within 0...1; the text is the whole percentage, truncated (0.999
    // shows "99%").
    void setProgress(float progress);
    const std::string& progressText() const { return progressText_; }

    void drawRect(CGRect dirtyRect) override;

private:
    ZrHudStyle style_ = ZrHudStyle::automatic;
    float progress_ = 0;
    std::string progressText_;
};
