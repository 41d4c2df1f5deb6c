#pragma once
// The XDG base and user folders of the current user, read afresh at every
// call so that a changed environment takes effect at once. An XDG variable
// that is unset, empty or not an absolute path is ignored, as the XDG rules
// require.

#include <string>

namespace XDG {

std::string dataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string configHome();  // $XDG_CONFIG_HOME, else ~/.config
std::string cacheHome();   // $XDG_CACHE_HOME, else ~/.cache
std::string stateHome();   // $XDG_STATE_HOME, else ~/.local/state

// A user folder by its XDG name ("DESKTOP", "DOCUMENTS", "DOWNLOAD",
// "MUSIC", "PICTURES", "PUBLICSHARE", "TEMPLATES", "VIDEOS"): the
// environment's XDG_<NAME>_DIR, else the entry of
// $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute path), else
// ~/<fallbackName>.
std::string userDirectory(const std::string& name, const std::string& fallbackName);

}  // namespace XDG
