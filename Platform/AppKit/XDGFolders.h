#pragma once
// The XDG base folders of the calling user: environment variables first, the
// standard defaults (system folders under the platform root) otherwise.

#include <string>
#include <vector>

namespace XDGFolders {
// $HOME, else the user database's home folder.
std::string home();
// $XDG_DATA_HOME or ~/.local/share.
std::string dataHome();
// $XDG_CONFIG_HOME or ~/.config.
std::string configHome();
// $XDG_DATA_DIRS or /usr/local/share:/usr/share.
std::vector<std::string> dataDirs();
// $XDG_CONFIG_DIRS or /etc/xdg.
std::vector<std::string> configDirs();
// The "applications" folders, most important first: the data home's, then
// each data folder's.
std::vector<std::string> applicationFolders();
// $XDG_CURRENT_DESKTOP as lower-case names, in order.
std::vector<std::string> currentDesktops();
// A machine path under the platform root.
std::string machinePath(const std::string& path);
}  // namespace XDGFolders
