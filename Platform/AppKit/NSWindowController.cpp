/*
 * Links a controller and its window both ways: setWindow holds the window strongly and registers
 * the controller with it, and the other methods forward to that window. Without a window they do
 * nothing, and the content controller reads as null.
 */
#include "AppKit/NSWindowController.h"

#include "AppKit/NSViewController.h"
#include "AppKit/NSWindow.h"

std::shared_ptr<NSWindowController> NSWindowController::create(std::shared_ptr<NSWindow> window) {
    auto controller = std::make_shared<NSWindowController>();
    // The link waits until make_shared has returned, because self() needs a shared owner, which
    // does not exist while the constructor runs.
    controller->setWindow(std::move(window));
    return controller;
}

void NSWindowController::setWindow(std::shared_ptr<NSWindow> window) {
    if (window_ == window) return;
    // The old window is released from this controller while window_ still holds it.
    if (window_) window_->setWindowController(nullptr);
    window_ = std::move(window);
    if (window_) {
        window_->setWindowController(self<NSWindowController>());
        window_->setNextResponder(self<NSWindowController>());
    }
}

std::shared_ptr<NSViewController> NSWindowController::contentViewController() const {
    return window_ ? window_->contentViewController() : nullptr;
}

void NSWindowController::setContentViewController(std::shared_ptr<NSViewController> controller) {
    if (window_) window_->setContentViewController(std::move(controller));
}

void NSWindowController::showWindow(const std::shared_ptr<NSObject>&) {
    if (window_) window_->makeKeyAndOrderFront();
}

void NSWindowController::close() {
    if (window_) window_->close();
}
