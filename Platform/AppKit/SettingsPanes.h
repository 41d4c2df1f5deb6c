#pragma once
// The platform's settings addresses ("x-apple.systempreferences:<pane>?<anchor>")
// on this desktop: the privacy pages the programs open become the desktop's
// own settings pages where the desktop has a matching one and its settings
// program is installed. The desktop is read from XDG_CURRENT_DESKTOP at
// every call; programs are found on PATH.

#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSURL.h"

namespace SettingsPanes {

inline constexpr const char* kScheme = "x-apple.systempreferences";

// Whether `url` is a settings address.
bool isSettingsURL(const NSURL& url);
// The command (program first) that shows the desktop's page for a settings
// address; none when this desktop has no such page or its program is
// missing.
std::optional<std::vector<std::string>> commandForURL(const NSURL& url);
// Starts that command detached. False, with a line on standard error
// naming the address, when there is none or it cannot be started.
bool open(const NSURL& url);

}  // namespace SettingsPanes
