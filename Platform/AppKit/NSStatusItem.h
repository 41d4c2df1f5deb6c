#pragma once
// One item of the status bar: a button (image, target and action) that the
// tray shows through StatusNotifierItem, or a small borderless stand-in
// window while no tray does, so that the program can always be reached.
// The button's window has the icon's frame on screen as far as it is known:
// the stand-in's own frame, or after a tray click a square of the bar's
// thickness centred on the point the tray reported. A click sends the
// button's action, the button as sender. The stand-in moves along when the
// screens change. Main thread only.

#include <memory>

#include "AppKit/NSButton.h"
#include "AppKit/NSStatusBar.h"
#include "AppKit/NSWindow.h"

class DBusConnection;
class DesktopAppearance;
class NSStatusBar;
class NSStatusItem;
class StatusNotifierItem;

// The status item's button: a borderless image button that tells its item
// when its image changes.
class NSStatusBarButton : public NSButton {
public:
    using NSButton::NSButton;
    std::string className() const override { return "NSStatusBarButton"; }
    void setImage(std::shared_ptr<NSImage> image) override;

private:
    friend class NSStatusItem;
    std::weak_ptr<NSStatusItem> item_;
};

class NSStatusItem : public NSObject {
public:
    // Made by NSStatusBar. `index` numbers the bar's items from 1.
    static std::shared_ptr<NSStatusItem> create(const std::shared_ptr<NSStatusBar>& bar, CGFloat length, int index,
                                                std::shared_ptr<DBusConnection> connection,
                                                std::shared_ptr<DesktopAppearance> appearance);
    ~NSStatusItem() override;
    std::string className() const override { return "NSStatusItem"; }

    std::shared_ptr<NSStatusBar> statusBar() const { return bar_.lock(); }
    CGFloat length() const { return length_; }
    void setLength(CGFloat length);
    const std::shared_ptr<NSStatusBarButton>& button() const { return button_; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // True while a tray shows the item; the stand-in window shows while the
    // item is visible and no tray does (once the tray's answer is known).
    bool isInTray() const;
    bool isStandInShown() const { return window_->isVisible(); }
    // A click the tray reported at `screenPoint`: places the button's
    // window on it and sends the action.
    void performClickAtScreenPoint(CGPoint screenPoint);
    // The tray item behind this one (null without a session bus).
    StatusNotifierItem* trayItem() const { return tray_.get(); }
    // The pictures changed (image, appearance): the tray reloads them.
    void imageDidChange();
    // Off the tray and the screen for good (removeStatusItem).
    void remove();

    NSStatusItem() = default;

private:
    CGFloat width() const;
    void placeStandIn();
    void updateStandIn();
    void sizeWindow(CGRect frame);

    std::weak_ptr<NSStatusBar> bar_;
    CGFloat length_ = NSSquareStatusItemLength;
    bool visible_ = true;
    bool removed_ = false;
    bool trayDecided_ = false;
    std::shared_ptr<NSStatusBarButton> button_;
    std::shared_ptr<NSWindow> window_;
    std::shared_ptr<DesktopAppearance> appearance_;
    int appearanceToken_ = 0;
    std::shared_ptr<NSObject> screensObserver_;
    std::unique_ptr<StatusNotifierItem> tray_;
};
