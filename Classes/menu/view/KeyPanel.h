#pragma once
// The menu panel's window: a panel that takes the keyboard but never
// becomes the main window. Main thread only.

#include <memory>

#include "AppKit/NSPanel.h"

class KeyPanel : public NSPanel {
public:
    KeyPanel(CGRect contentRect, NSWindowStyleMask style) : NSPanel(contentRect, style) {}
    static std::shared_ptr<KeyPanel> create(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                            bool defer);
    std::string className() const override { return "KeyPanel"; }

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};
