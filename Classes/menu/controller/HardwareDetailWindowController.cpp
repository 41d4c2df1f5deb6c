/*
 * Builds the detail window around its view controller and lets go of both when the window closes.
 * create() makes the object first and then calls buildWindow(), which registers it as the window's
 * delegate. Closing reaches windowWillClose(), which clears the reference held by the
 * application's status object and delays the release of its own.
 */
#include "menu/controller/HardwareDetailWindowController.h"

#include <cstdint>
#include <cstdio>

#include "AppKit/NSColor.h"
#include "AppManager/AppManager.h"
#include "Dispatch/DispatchQueue.h"
#include "ZrKit/ZrLog.h"

namespace {
// The smallest size the window can be resized to; it matches the 400 x 300 view made by the
// content controller.
constexpr CGSize kContentSize{400, 300};
constexpr NSWindowStyleMask kStyle = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                     NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable |
                                     NSWindowStyleMaskFullSizeContentView;
}  // namespace

HardwareDetailWindowController::HardwareDetailWindowController() : vc_(HardwareDetailViewController::create()) {}

std::shared_ptr<HardwareDetailWindowController> HardwareDetailWindowController::create(
    const std::shared_ptr<NSWindow>&) {
    auto controller = std::make_shared<HardwareDetailWindowController>();
    // Stored now because a virtual call made in the destructor would no longer reach an override
    // in a derived class.
    controller->deinitName_ = controller->className();
    // Has to follow make_shared, since self() needs an object that is already shared.
    controller->buildWindow();
    return controller;
}

void HardwareDetailWindowController::buildWindow() {
    auto window = NSWindow::create(CGRectZero, kStyle, NSBackingStoreType::buffered, true);
    setWindow(window);
    window->setTitlebarAppearsTransparent(true);
    window->setTitlebarSeparatorStyle(NSTitlebarSeparatorStyle::none);
    window->setTitleVisibility(NSWindowTitleVisibility::hidden);
    window->setBackgroundColor(NSColor::clearColor());
    window->setOpaque(false);
    // Loads the controller's view, which sizes the content to 400 x 300.
    window->setContentViewController(vc_);
    window->setMovableByWindowBackground(true);
    window->setDelegate(std::static_pointer_cast<NSWindowDelegate>(self<HardwareDetailWindowController>()));
    window->setMinSize(kContentSize);
    // Comes after the content controller is set, because the window starts from an empty rectangle
    // and would otherwise be centred by the wrong size.
    window->center();
}

HardwareDetailWindowController::~HardwareDetailWindowController() {
    // Two characters for "0x", sixteen hexadecimal digits and the terminator, 19 in all.
    char address[2 + 16 + 1];
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    std::string line = deinitName_ + " [" + address + "] deinit";
    ZrLog({line}, ZrLogStyle::default_(), "Classes/menu/controller/HardwareDetailWindowController", "deinit", 46);
}

void HardwareDetailWindowController::windowWillClose(const std::shared_ptr<NSNotification>&) {
    const auto& status = AppManager::shared()->status();
    // Held by the block until the close around this callback has finished,
    // so the window and its controller are not destroyed in the middle of it.
    auto last = status->detailWc();
    status->setDetailWc(nullptr);
    // The lambda is mutable because reset() changes its captured copy.
    DispatchQueue::main()->async([last]() mutable { last.reset(); });
}
