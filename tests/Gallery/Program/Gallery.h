#pragma once
// The gallery's windows: one with every component of the package laid out
// in captioned sections (window title "Component Gallery"), and one that a
// heads-up panel floats over (window title "Heads-up display").

#include <memory>
#include <vector>

#include "AppKit/NSWindow.h"

namespace gallery {

class Gallery {
public:
    // Builds and shows the windows; the tip button's tip and the window
    // buttons' glyphs are shown at once, as hovering would.
    void show();
    const std::vector<std::shared_ptr<NSWindow>>& windows() const { return windows_; }

private:
    std::shared_ptr<NSWindow> componentsWindow();
    std::shared_ptr<NSWindow> hudWindow();

    std::vector<std::shared_ptr<NSWindow>> windows_;
    std::vector<std::shared_ptr<NSObject>> keep_;
};

}  // namespace gallery
