#pragma once
// Alerts in one call: a title, an optional message and accessory view,
// buttons by title (the first is the default) and, in the check-box forms,
// a check box; the answer is the pressed button's index from 0. Only the
// first three buttons have an index. Main thread only.
//
//   zr::show(window, "Delete?", std::nullopt, nullptr, {"Delete", "Cancel"},
//            [](int index) { if (index == 0) removeAll(); });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppKit/NSAlert.h"

namespace zr {

using AlertHandler = std::function<void(int index)>;
using AlertCheckboxHandler = std::function<void(int index, bool checked)>;

// As a sheet on `window`, else modal (then answered before returning);
// the handler is not called when the answer has no index.
void show(const std::shared_ptr<NSWindow>& window, const std::string& title, const std::optional<std::string>& message,
          std::shared_ptr<NSView> accessoryView, const std::vector<std::string>& buttons, AlertHandler handler);
void show(const std::shared_ptr<NSWindow>& window, const std::string& title, const std::optional<std::string>& message,
          std::shared_ptr<NSView> accessoryView, const std::string& checkbox, const std::vector<std::string>& buttons,
          AlertCheckboxHandler handler);
// Modal; -1 when the answer has no index.
int show(const std::string& title, const std::optional<std::string>& message, std::shared_ptr<NSView> accessoryView,
         const std::vector<std::string>& buttons);
std::pair<int, bool> show(const std::string& title, const std::optional<std::string>& message,
                          std::shared_ptr<NSView> accessoryView, const std::string& checkbox,
                          const std::vector<std::string>& buttons);

namespace detail {
// 0, 1 or 2 for the first three buttons' answers; none for any other.
std::optional<int> alertButtonIndex(NSModalResponse response);
}  // namespace detail

}  // namespace zr
