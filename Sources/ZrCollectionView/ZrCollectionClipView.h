#pragma once
// The clip view of a collection view wrapper: over a horizontal flow
// layout the mouse wheel scrolls sideways (line wheels 20 points a line),
// as a vertical wheel would otherwise do nothing there. Private to the
// wrapper's module. Main thread only.

#include "AppKit/NSClipView.h"

class ZrCollectionClipView : public NSClipView {
public:
    using NSClipView::NSClipView;
    static std::shared_ptr<ZrCollectionClipView> create(CGRect frame = CGRectZero) {
        return std::make_shared<ZrCollectionClipView>(frame);
    }
    std::string className() const override { return "ZrCollectionClipView"; }

    void scrollWheel(const std::shared_ptr<NSEvent>& e) override;

    // Points a line of a line-based wheel moves.
    static constexpr CGFloat kLineScroll = 20;
};
