/*
 * Keeps a click closure and a pointer flag as attachments on each control. A click runs the
 * installed action, which looks the closure up at that moment, so replacing the closure takes
 * effect on the next click.
 */
#include "NSControl/ControlHandlers.h"

namespace zr {
namespace {

// The addresses serve as keys, not the values: both are 0, yet two objects never share an address.
const char kClickedHandlerKey = 0;
const char kIgnoresMouseEventsKey = 0;

// Hit testing asks the flag once the first flag is written; until then no
// control can carry one.
void installTransparencyTest() {
    static bool installed = false;
    if (installed) return;
    NSControl::setMouseTransparencyTest([](const NSControl& control) { return ignoresMouseEvents(control); });
    installed = true;
}

}  // namespace

ClickedHandler clickedHandler(const NSControl& control) {
    return control.attachmentAs<ClickedHandler>(&kClickedHandlerKey).value_or(nullptr);
}

void setClickedHandler(NSControl& control, ClickedHandler handler) {
    // An empty closure clears the attachment; the action stays installed and then does nothing.
    if (handler) control.setAttachment(&kClickedHandlerKey, std::move(handler));
    else control.setAttachment(&kClickedHandlerKey, {});
    control.setTarget(control.self());
    control.setAction([](NSObject& target, const std::shared_ptr<NSControl>&) {
        if (auto* c = dynamic_cast<NSControl*>(&target)) controlClicked(*c);
    });
}

void controlClicked(NSControl& control) {
    // The closure is called through a local copy, so it may replace or clear itself while running.
    if (auto handler = clickedHandler(control)) handler(control);
}

bool ignoresMouseEvents(const NSControl& control) {
    return control.attachmentAs<bool>(&kIgnoresMouseEventsKey).value_or(false);
}

void setIgnoresMouseEvents(NSControl& control, bool ignores) {
    control.setAttachment(&kIgnoresMouseEventsKey, ignores);
    installTransparencyTest();
}

}  // namespace zr
