/*
 * Turns a bare box into a borderless card whose content view carries the corners and the fill;
 * that view goes in before the theme handler is set, because the handler paints whatever
 * contentView() returns.
 */
#include "Base/BaseBox.h"

#include "NSResponder/ThemeObservation.h"
#include "NSView/ViewLayer.h"
#include "ZrFlipView/ZrFlipView.h"

namespace {
constexpr CGFloat kContentRadius = 16;
}

void BaseBox::setupUI() {
    setBoxType(NSBoxType::custom);
    setTitlePosition(NSTitlePosition::noTitle);
    setBorderWidth(0);
    setContentViewMargins({0, 0});
    auto content = ZrFlipView::create();
    setContentView(content);
    zr::setCornerRadius(*content, kContentRadius, true);
    // The handler is handed the box; it keeps no reference of its own.
    zr::setThemeChangedHandler(*this, [](NSView& view, bool isDark) {
        // Made on the first theme call and shared by every box after that.
        static const auto dark = NSColor::colorWithWhite(0, 0.15);
        static const auto light = NSColor::colorWithWhite(1, 0.4);
        auto& box = static_cast<NSBox&>(view);
        zr::setBgColor(*box.contentView(), isDark ? dark : light);
    });
}
