#pragma once
// The XDG folder lists of the calling user beyond the base folders of
// Foundation/XDGDirectories.h: environment variables first, the standard
// defaults (system folders under the platform root) otherwise.

#include <string>
#include <vector>

namespace XDGFolders {
// $XDG_DATA_DIRS or /usr/local/share:/usr/share.
std::vector<std::string> dataDirs();
// $XDG_CONFIG_DIRS or /etc/xdg.
std::vector<std::string> configDirs();
// The "applications" folders, most important first: the data home's, then
// each data folder's.
std::vector<std::string> applicationFolders();
// $XDG_CURRENT_DESKTOP as lower-case names, in order.
std::vector<std::string> currentDesktops();
}  // namespace XDGFolders
