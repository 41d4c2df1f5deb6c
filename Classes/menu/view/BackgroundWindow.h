#pragma once
// The window behind the menu panel: nine dark boxes, one under each tile,
// and the box under the hovered tile lights up. Made once, on the first
// opening, and attached to every panel as a child below it; it listens for
// the tiles' hover reports for the life of the process, so its boxes keep
// their last colour between openings. Main thread only.

#include <array>
#include <memory>

#include "AppKit/NSWindow.h"
#include "menu/view/HardwareBox2View.h"
#include "menu/view/MenuTileLayout.h"

class BackgroundWindow : public NSWindow {
public:
    // Use create(): the hover registration needs the window's owner.
    BackgroundWindow();
    static std::shared_ptr<BackgroundWindow> create();
    std::string className() const override { return "BackgroundWindow"; }

    const std::shared_ptr<HardwareBox2View>& box1() { return box(0); }
    const std::shared_ptr<HardwareBox2View>& box2() { return box(1); }
    const std::shared_ptr<HardwareBox2View>& box3() { return box(2); }
    const std::shared_ptr<HardwareBox2View>& box4() { return box(3); }
    const std::shared_ptr<HardwareBox2View>& box5() { return box(4); }
    const std::shared_ptr<HardwareBox2View>& box6() { return box(5); }
    const std::shared_ptr<HardwareBox2View>& box7() { return box(6); }
    const std::shared_ptr<HardwareBox2View>& box8() { return box(7); }
    const std::shared_ptr<HardwareBox2View>& box9() { return box(8); }
    // The box under tile `index` (0 to 8).
    const std::shared_ptr<HardwareBox2View>& box(int index);

    // Reads a hover report's user info; anything but an "index" of 0 to 8
    // and a "hover" flag is ignored.
    void hoverChanged(const Any& userInfo);

private:
    std::array<std::shared_ptr<HardwareBox2View>, kMenuTileCount> boxes_;
};
