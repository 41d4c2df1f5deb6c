#pragma once
// The pictures a tray shows for a status item: the button's image drawn at
// the sizes trays ask for, a template image as its shape in the tray's
// tint (light on a dark desktop, dark on a light one).

#include <memory>
#include <vector>

#include "AppKit/StatusNotifierItem.h"

class NSImage;

// The square sizes offered, in pixels.
inline constexpr int kStatusIconSizes[] = {16, 22, 24, 32, 48};

// One pixmap per size, the image scaled to fit and centred; empty without
// an image.
std::vector<StatusIconPixmap> StatusIconPixmaps(const std::shared_ptr<NSImage>& image, bool darkDesktop);
