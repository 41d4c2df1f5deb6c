#pragma once
// The system status bar: status items shown in the desktop's tray
// (StatusNotifierItem) or, while no tray shows them, in small stand-in
// windows at the top right of the main screen.
//
// The window system fills three seams: the bar's thickness (24 points until
// it does), the main screen's frame (screen coordinates, points, origin
// bottom left) and the conversion of a point that the tray reports (pixels,
// origin top left of the desktop) into screen coordinates. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class DBusConnection;
class DesktopAppearance;
class NSStatusItem;

inline constexpr CGFloat NSVariableStatusItemLength = -1;
inline constexpr CGFloat NSSquareStatusItemLength = -2;

class NSStatusBar : public NSObject {
public:
    // Items go to the tray on the process's session bus, tinted after the
    // desktop's appearance.
    static std::shared_ptr<NSStatusBar> systemStatusBar();
    // A bar on `connection` (null: stand-in windows only).
    static std::shared_ptr<NSStatusBar> create(std::shared_ptr<DBusConnection> connection,
                                               std::shared_ptr<DesktopAppearance> appearance);
    std::string className() const override { return "NSStatusBar"; }

    // A new visible item; the caller keeps it (an item nobody holds goes).
    std::shared_ptr<NSStatusItem> statusItemWithLength(CGFloat length);
    // Takes the item off the tray and off the screen for good.
    void removeStatusItem(const std::shared_ptr<NSStatusItem>& item);
    CGFloat thickness() const;

    // --- seams for the window system
    static void setThicknessProvider(std::function<CGFloat()> provider);
    static void setMainScreenFrameProvider(std::function<std::optional<CGRect>()> provider);
    static void setDesktopPointConverter(std::function<CGPoint(CGPoint)> converter);
    static std::optional<CGRect> mainScreenFrame();
    // The part of the main screen that the desktop's panels leave free.
    static void setMainWorkAreaProvider(std::function<std::optional<CGRect>()> provider);
    static std::optional<CGRect> mainWorkArea();
    // Without a converter: the desktop's top edge is the main screen's
    // (y flipped against it, one pixel a point); without a screen, as is.
    static CGPoint screenPointFromDesktopPoint(CGPoint desktopPoint);

    NSStatusBar() = default;

private:
    std::shared_ptr<DBusConnection> connection_;
    std::shared_ptr<DesktopAppearance> appearance_;
    int itemsMade_ = 0;
};
