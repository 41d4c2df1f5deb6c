#pragma once
// The shortcut module's resource bundle: its localised texts (the key is
// the fallback) and its icon images.

#include <memory>
#include <string>

class NSImage;

namespace zr {
// The bundle's text for `key` in the default table; the key itself without
// a translation.
std::string shortcutLocalized(const std::string& key);
// The image file of that name in the bundle; an empty image when it is
// missing or unreadable.
std::shared_ptr<NSImage> shortcutImage(const std::string& fileName);
}  // namespace zr
