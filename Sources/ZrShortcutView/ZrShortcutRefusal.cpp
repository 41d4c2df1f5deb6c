/*
 * Shows a refused shortcut's message as a one-second error panel, after passing the same text and
 * window to the observer if one is set.
 */
#include "ZrShortcutView/ZrShortcutRefusal.h"

#include "AppKit/NSWindow.h"
#include "ZrHud/ZrHud.h"

namespace zr {
namespace {

std::function<void(const std::string&, const std::shared_ptr<NSWindow>&)>& observer() {
    // Never deleted, so it stays usable while the process shuts down.
    static auto* o = new std::function<void(const std::string&, const std::shared_ptr<NSWindow>&)>;
    return *o;
}

}  // namespace

void showShortcutRefusal(const std::string& text, const std::shared_ptr<NSWindow>& window) {
    if (auto& o = observer()) o(text, window);
    ZrHud::showError(text, window, 1.0);
}

void setShortcutRefusalObserver(std::function<void(const std::string&, const std::shared_ptr<NSWindow>&)> o) {
    observer() = std::move(o);
}

}  // namespace zr
