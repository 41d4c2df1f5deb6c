#include "AppKit/NSResponder.h"

#define ZR_FORWARD(name)                                              \
    void NSResponder::name(const std::shared_ptr<NSEvent>& e) {      \
        if (auto next = nextResponder()) next->name(e);               \
    }

ZR_FORWARD(mouseDown)
ZR_FORWARD(mouseDragged)
ZR_FORWARD(mouseUp)
ZR_FORWARD(rightMouseDown)
ZR_FORWARD(rightMouseDragged)
ZR_FORWARD(rightMouseUp)
ZR_FORWARD(otherMouseDown)
ZR_FORWARD(otherMouseDragged)
ZR_FORWARD(otherMouseUp)
ZR_FORWARD(mouseMoved)
ZR_FORWARD(scrollWheel)
ZR_FORWARD(keyDown)
ZR_FORWARD(keyUp)
ZR_FORWARD(flagsChanged)

#undef ZR_FORWARD

// Entered, exited and cancelled go to a tracking area's owner only; they
// never travel up the chain.
void NSResponder::mouseEntered(const std::shared_ptr<NSEvent>&) {}
void NSResponder::mouseExited(const std::shared_ptr<NSEvent>&) {}
void NSResponder::mouseCancelled(const std::shared_ptr<NSEvent>&) {}
