#pragma once
// Panels: auxiliary windows. A panel can take the keyboard but never
// becomes the main window; a non-activating panel takes the keyboard
// without bringing its application forward. Main thread only.

#include "AppKit/NSWindow.h"

class NSPanel : public NSWindow {
public:
    static std::shared_ptr<NSPanel> create(CGRect contentRect, NSWindowStyleMask style = NSWindowStyleMaskBorderless,
                                           NSBackingStoreType backing = NSBackingStoreType::buffered,
                                           bool defer = true);
    NSPanel(CGRect contentRect, NSWindowStyleMask style) : NSWindow(contentRect, style) {}
    std::string className() const override { return "NSPanel"; }

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    bool isFloatingPanel() const { return level() == NSFloatingWindowLevel; }
    // A floating panel sits at the floating level, others at the normal one.
    void setFloatingPanel(bool on) { setLevel(on ? NSFloatingWindowLevel : NSNormalWindowLevel); }
    bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool on) { becomesKeyOnlyIfNeeded_ = on; }
    bool isNonactivating() const { return (styleMask() & NSWindowStyleMaskNonactivatingPanel) != 0; }

private:
    bool becomesKeyOnlyIfNeeded_ = false;
};
