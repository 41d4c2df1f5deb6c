#pragma once
// A container that stacks view controllers over one another, the last on
// top: the root controller's view joins the container when it loads, and
// every stacked controller's view covers the whole container and resizes
// with it. Main thread only.

#include <memory>
#include <vector>

#include "Base/BaseViewController.h"

class BaseNavigationViewController : public BaseViewController {
public:
    // The root is the first controller of the stack.
    explicit BaseNavigationViewController(std::shared_ptr<NSViewController> rootVc);
    std::string className() const override { return "BaseNavigationViewController"; }

    const std::vector<std::shared_ptr<NSViewController>>& stack() const { return stack_; }
    void setStack(std::vector<std::shared_ptr<NSViewController>> stack) { stack_ = std::move(stack); }
    const std::shared_ptr<NSViewController>& rootVc() const { return rootVc_; }
    void setRootVc(std::shared_ptr<NSViewController> rootVc) { rootVc_ = std::move(rootVc); }

    void loadView() override;
    // Without a root controller the program stops: the container cannot
    // show anything.
    void viewDidLoad() override;
    void viewDidLayout() override;

private:
    std::vector<std::shared_ptr<NSViewController>> stack_;
    std::shared_ptr<NSViewController> rootVc_;
};
