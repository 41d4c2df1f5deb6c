#pragma once
// A window control button (close, miniaturize, full screen) that draws
// itself: a coloured circle, grey while its window is not key and it is not
// hovered, and the glyph of its kind while hovered. It follows its window's
// key and full-screen notices. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSControl.h"
#include "AppKit/NSWindow.h"
#include "Foundation/NSNotification.h"

enum class ZrWindowButtonType : std::uint8_t { close = 0, miniaturize = 1, fullScreen = 2, fullScreenAlternate = 3 };

// The window notices the buttons follow besides becoming and resigning key
// (posted by the window as it enters and leaves full screen).
inline const NSNotificationName& kZrWindowDidEnterFullScreen = NSWindowDidEnterFullScreenNotification;
inline const NSNotificationName& kZrWindowDidExitFullScreen = NSWindowDidExitFullScreenNotification;

class ZrWindowButton : public NSControl {
public:
    // Makes a colour from components on the 0-255 scale and an alpha on 0-1.
    using ColorMaker = std::function<std::shared_ptr<NSColor>(CGFloat, CGFloat, CGFloat, CGFloat)>;

    explicit ZrWindowButton(CGRect frame = CGRectZero);
    static std::shared_ptr<ZrWindowButton> create(CGRect frame = CGRectZero);
    // A zero-frame button of `type`, stored without a redraw.
    static std::shared_ptr<ZrWindowButton> create(ZrWindowButtonType type);
    ~ZrWindowButton() override;
    std::string className() const override { return "ZrWindowButton"; }

    virtual ZrWindowButtonType buttonType() const { return buttonType_; }
    virtual void setButtonType(ZrWindowButtonType type);
    virtual bool ignoreMouseHover() const { return ignoreMouseHover_; }
    virtual void setIgnoreMouseHover(bool on);
    virtual bool isActive() const { return isActive_; }
    virtual void setActive(bool on);
    virtual bool isHover() const { return isHover_; }
    virtual void setHover(bool on);
    virtual bool isWindowFullScreen() const { return isWindowFullScreen_; }
    virtual void setWindowFullScreen(bool on) { isWindowFullScreen_ = on; }

    virtual void windowDidBecomeActive(const std::shared_ptr<NSNotification>& note);
    virtual void windowDidResignActive(const std::shared_ptr<NSNotification>& note);
    virtual void windowDidFullScreen(const std::shared_ptr<NSNotification>& note);
    virtual void windowDidExitFullScreen(const std::shared_ptr<NSNotification>& note);

    virtual const ColorMaker& RGBA() const { return RGBA_; }
    virtual void setRGBA(ColorMaker maker) { RGBA_ = std::move(maker); }

    void viewDidMoveToWindow() override;
    void updateTrackingAreas() override;
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;
    void drawRect(CGRect dirtyRect) override;
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override { return true; }
    bool acceptsFirstMouse(const std::shared_ptr<NSEvent>&) override { return true; }

protected:
    bool sendsActionOnRelease() const override { return false; }

private:
    void removeAllTrackingAreas();
    bool inOperateRow() const;

    ZrWindowButtonType buttonType_ = ZrWindowButtonType::close;
    bool ignoreMouseHover_ = false;
    bool isActive_ = false;
    bool isHover_ = false;
    bool isWindowFullScreen_ = false;
    ColorMaker RGBA_;
};
