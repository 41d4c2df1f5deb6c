#pragma once
// The desktop's application for a MIME type by the XDG MIME applications
// rules: mimeapps.list files (the user's configuration, the system
// configuration, the user's and the system's application folders; desktop-
// specific ones first in each place), then the desktop files' MimeType=.

#include <optional>
#include <string>
#include <vector>

#include "AppKit/DesktopEntry.h"

namespace MimeApps {
// The mimeapps.list files in the order they count.
std::vector<std::string> listFiles();
// The desktop file of a desktop-file id, searched in the application
// folders in order; "a-b.desktop" also finds a/b.desktop.
std::optional<DesktopEntry> findDesktopEntry(const std::string& desktopID);
// Every usable desktop file of the application folders, each id once (the
// first folder that has it wins).
std::vector<DesktopEntry> allDesktopEntries();
// The default application for `mimeType` ("x-scheme-handler/https").
std::optional<DesktopEntry> defaultApplication(const std::string& mimeType);
// The MIME type of a file by its name, from the shared MIME database's
// "*<suffix>" globs (mime/globs2 in the data folders; the heaviest, then the
// longest glob wins); none when no glob matches.
std::optional<std::string> mimeTypeForFileName(const std::string& fileName);
}  // namespace MimeApps
