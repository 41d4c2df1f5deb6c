#pragma once
// The colours of the detail pages, each made once on first use.

#include <memory>

#include "AppKit/NSColor.h"

namespace detailcolors {

// User load: the processor chart's lower area and the row swatch.
const std::shared_ptr<NSColor>& user();
// System load: the processor chart's upper area and the row swatch.
const std::shared_ptr<NSColor>& system();
// Idle share: black in a light appearance, white in a dark one.
const std::shared_ptr<NSColor>& idle();
// The graphics chart's area.
const std::shared_ptr<NSColor>& graphics();

}  // namespace detailcolors
