#pragma once
// Owner of one window: it holds the window (and through it the window's
// content controller and views), shows and closes it. The window knows its
// controller weakly, so releasing the controller releases the window and
// everything in it. Main thread only.

#include <memory>

#include "AppKit/NSResponder.h"

class NSViewController;
class NSWindow;

class NSWindowController : public NSResponder {
public:
    // Takes `window` and becomes its controller.
    static std::shared_ptr<NSWindowController> create(std::shared_ptr<NSWindow> window);
    std::string className() const override { return "NSWindowController"; }

    const std::shared_ptr<NSWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<NSWindow> window);
    std::shared_ptr<NSViewController> contentViewController() const;
    void setContentViewController(std::shared_ptr<NSViewController> controller);
    // Brings the window in front and makes it key.
    virtual void showWindow(const std::shared_ptr<NSObject>& sender);
    virtual void close();

private:
    std::shared_ptr<NSWindow> window_;
};
