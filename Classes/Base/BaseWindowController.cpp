/*
 * Builds the controller's window, passes its closing on to the stored closure, and logs the
 * controller's destruction.
 */
#include "Base/BaseWindowController.h"

#include <cstdint>
#include <cstdio>

#include "ClearWindow/ClearWindow.h"
#include "ZrKit/ZrLog.h"

std::shared_ptr<NSWindow> BaseWindowController::makeWindow() { return zr::clearBackground(CGRectZero, kStyleMask); }

BaseWindowController::~BaseWindowController() {
    // Room for "0x", sixteen hex digits of a 64-bit address and the terminating null.
    char address[2 + 16 + 1];
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    // The name was stored by create() because className() called from this destructor would no
    // longer reach a derived class's override.
    std::string line = deinitName_ + " [" + address + "] deinit";
    ZrLog({line}, ZrLogStyle::default_(), "Classes/Base/BaseWindowController", "deinit", 40);
}

void BaseWindowController::windowWillClose(const std::shared_ptr<NSNotification>&) {
    if (windowWillCloseHandler_) windowWillCloseHandler_();
}
