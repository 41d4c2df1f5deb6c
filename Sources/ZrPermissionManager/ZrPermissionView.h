#pragma once
// The guide's root view: flipped, so that its layout runs from the top.

#include "AppKit/NSView.h"

class ZrPermissionView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "ZrPermissionView"; }
    bool isFlipped() const override { return true; }
};
