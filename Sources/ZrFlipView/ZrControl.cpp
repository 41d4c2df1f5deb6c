#include "ZrFlipView/ZrControl.h"

#include "AppKit/NSWindow.h"

bool ZrControl::eventInside(const std::shared_ptr<NSEvent>& e) const {
    // The plain containment test: left and top edges in, right and bottom out.
    return CGRectContainsPoint(bounds(), convertPointFromView(e->locationInWindow(), nullptr));
}

void ZrControl::mouseDown(const std::shared_ptr<NSEvent>& e) {
    if (isEnabled() && eventInside(e)) {
        if (auto w = window()) w->makeFirstResponder(self<ZrControl>());
    }
    NSControl::mouseDown(e);
}

void ZrControl::mouseUp(const std::shared_ptr<NSEvent>& e) {
    if (isEnabled() && action() && eventInside(e)) sendActionTo(action(), target());
    NSControl::mouseUp(e);
}
