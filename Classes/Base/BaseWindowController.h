#pragma once
// A window controller that makes its own window (titled, closable,
// miniaturisable, content under a see-through title bar) and reports the
// window's closing through a closure, once it is made the window's delegate.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "AppKit/NSWindow.h"
#include "AppKit/NSWindowController.h"

class BaseWindowController : public NSWindowController, public NSWindowDelegate {
public:
    // A controller of class C with its own new window; the window given to
    // the platform's initialiser is not used, so none is taken here.
    template <class C = BaseWindowController, class... Args>
    static std::shared_ptr<C> create(Args&&... args) {
        auto controller = std::make_shared<C>(std::forward<Args>(args)...);
        controller->deinitName_ = controller->className();
        controller->setWindow(makeWindow());
        return controller;
    }
    ~BaseWindowController() override;
    std::string className() const override { return "BaseWindowController"; }

    const std::function<void()>& windowWillCloseHandler() const { return windowWillCloseHandler_; }
    void setWindowWillCloseHandler(std::function<void()> handler) { windowWillCloseHandler_ = std::move(handler); }

    void windowWillClose(const std::shared_ptr<NSNotification>& notification) override;

    // The style of the window it makes: titled, closable, miniaturisable,
    // full-size content.
    static constexpr NSWindowStyleMask kStyleMask = 0x8007;

private:
    static std::shared_ptr<NSWindow> makeWindow();
    std::string deinitName_ = "BaseWindowController";
    std::function<void()> windowWillCloseHandler_;
};
