#pragma once
// How the recorder tells the user that a pressed shortcut was refused: an
// error panel of the heads-up display over the window for one second.

#include <functional>
#include <memory>
#include <string>

class NSWindow;

namespace zr {
void showShortcutRefusal(const std::string& text, const std::shared_ptr<NSWindow>& window);
// Sees every refusal before it shows (tests); null: none.
void setShortcutRefusalObserver(std::function<void(const std::string&, const std::shared_ptr<NSWindow>&)> observer);
}  // namespace zr
