/*
 * Hosts a root controller's view inside a plain flipped view and sizes the views of all stacked
 * controllers at each layout.
 */
#include "Base/BaseNavigationViewController.h"

#include <cstdio>
#include <cstdlib>

#include "ZrFlipView/ZrFlipView.h"

BaseNavigationViewController::BaseNavigationViewController(std::shared_ptr<NSViewController> rootVc)
    : rootVc_(std::move(rootVc)) {
    // A null root leaves the stack empty; it is only rejected when the view loads.
    if (rootVc_) stack_.push_back(rootVc_);
}

void BaseNavigationViewController::loadView() { setView(ZrFlipView::create()); }

void BaseNavigationViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (!rootVc_) {
        std::fprintf(stderr, "Fatal error: BaseNavigationViewController loaded its view without a root controller\n");
        std::abort();
    }
    // Only a BaseViewController can take the link back to this container; another kind of root has
    // its view added without it.
    if (auto base = std::dynamic_pointer_cast<BaseViewController>(rootVc_))
        base->setNav(self<BaseNavigationViewController>());
    view()->addSubview(rootVc_->view());
}

void BaseNavigationViewController::viewDidLayout() {
    BaseViewController::viewDidLayout();
    CGRect bounds = view()->bounds();
    for (auto& controller : stack_) {
        auto& v = controller->view();
        v->setFrame(bounds);
        v->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    }
}
