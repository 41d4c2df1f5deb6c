#pragma once
// A plain view whose y axis grows downwards (origin at the top left) and
// whose tag starts at 0 and can be set: the container the application's
// tiles, boxes and charts are built on. Main thread only.

#include "AppKit/NSView.h"

class ZrFlipView : public NSView {
public:
    explicit ZrFlipView(CGRect frame = CGRectZero);
    static std::shared_ptr<ZrFlipView> create(CGRect frame = CGRectZero) { return std::make_shared<ZrFlipView>(frame); }
    std::string className() const override { return "ZrFlipView"; }

    bool isFlipped() const override { return true; }
};
