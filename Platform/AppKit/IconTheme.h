#pragma once
// Icon files of the freedesktop icon themes: the theme the desktop's
// settings name (gtk-icon-theme-name of the GTK settings files), the themes
// it inherits from, then Adwaita and hicolor, searched in the icon folders
// ($XDG_DATA_HOME/icons, ~/.icons, <XDG_DATA_DIRS>/icons) with each theme's
// index.theme directory table, then /usr/share/pixmaps. And the icon names
// that the shared MIME database gives a MIME type.

#include <optional>
#include <string>
#include <vector>

namespace IconTheme {

// The icon folders, in search order.
std::vector<std::string> baseFolders();
// The theme the settings name; none when no settings file names one.
std::optional<std::string> configuredTheme();
// The themes searched, in order: the configured one and what it inherits,
// then Adwaita and hicolor (each once).
std::vector<std::string> searchOrder();

// The file of the first of `names` that some theme has, at the size
// nearest to `size` pixels (PNG or SVG); none when no theme has any.
std::optional<std::string> lookup(const std::vector<std::string>& names, int size);

// Icon names for a MIME type, most specific first: the database's own
// icon, the type with "/" as "-", its generic icon, "<media>-x-generic".
std::vector<std::string> iconNamesForMimeType(const std::string& mimeType);

}  // namespace IconTheme
