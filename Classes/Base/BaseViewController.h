#pragma once
// The base of the application's view controllers: when one goes away, every
// notification registration and event monitor it made goes with it, and a
// log line says so. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSViewController.h"

class BaseNavigationViewController;

class BaseViewController : public NSViewController {
public:
    BaseViewController() = default;
    ~BaseViewController() override;
    // A controller of class C that remembers its class name for the log
    // line it writes when it goes away (a destructor only sees its own
    // level). Controllers are made this way.
    template <class C = BaseViewController, class... Args>
    static std::shared_ptr<C> create(Args&&... args) {
        auto controller = std::make_shared<C>(std::forward<Args>(args)...);
        controller->deinitName_ = controller->className();
        return controller;
    }
    std::string className() const override { return "BaseViewController"; }

    // The navigation controller that shows this one, if any.
    std::shared_ptr<BaseNavigationViewController> nav() const { return nav_.lock(); }
    void setNav(const std::shared_ptr<BaseNavigationViewController>& nav) { nav_ = nav; }

private:
    std::string deinitName_ = "BaseViewController";
    std::weak_ptr<BaseNavigationViewController> nav_;
};
