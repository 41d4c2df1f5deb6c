#pragma once
// The update module's texts from its resource bundle
// "ZrCategory-MacOS_ZrUpdateManager.bundle" (a key without a translation
// shows the key). Any thread.

#include <string>

namespace zr::update {
std::string text(const std::string& key);
}  // namespace zr::update
