#pragma once
// The module's resources: texts and images of the bundle
// "ZrCategory-MacOS_ZrPermissionManager.bundle", found on first use and kept
// for the life of the process. Main thread.

#include <memory>
#include <string>

class NSImage;

namespace zr::permission {

// The key's text in the bundle's default table; the key itself without a
// translation.
std::string text(const std::string& key);
// The key's text used as a format with one text argument ("%@" or "%1$@";
// "%%" is a percent sign).
std::string text(const std::string& key, const std::string& argument);
// The image file of the bundle by its full file name; an empty image when
// it is missing or unreadable.
std::shared_ptr<NSImage> image(const std::string& fileName);

// A format with one text argument filled in, as text(key, argument) does.
std::string formatWithText(const std::string& format, const std::string& argument);

}  // namespace zr::permission
