#pragma once
// The window kind of heads-up panels: it never takes the keyboard and never
// becomes the main window, so showing a panel leaves focus where it was.

#include "AppKit/NSWindow.h"

class ZrHudWindow : public NSWindow {
public:
    ZrHudWindow(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing, bool defer);
    std::string className() const override { return "ZrHudWindow"; }

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};
