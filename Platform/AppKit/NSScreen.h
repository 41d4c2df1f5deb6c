#pragma once
// Screens as the window system reports them: frames in points with the
// origin at the bottom left of the primary screen, the part windows may
// cover, the backing scale and the device description. Without a window
// system there are no screens. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/Any.h"
#include "Foundation/NSNotification.h"

using CGDirectDisplayID = std::uint32_t;

inline const NSNotificationName NSApplicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";

class NSScreen : public NSObject {
public:
    // What the window system knows of one screen.
    struct Description {
        CGRect frame{};
        CGRect visibleFrame{};
        CGFloat backingScaleFactor = 1;
        std::optional<CGDirectDisplayID> number;
        std::string name;
        bool builtin = false;
    };

    // In the window system's order; the first is the primary screen.
    static std::vector<std::shared_ptr<NSScreen>> screens();
    // The screen of the key window, else the first screen; null without screens.
    static std::shared_ptr<NSScreen> mainScreen();

    std::string className() const override { return "NSScreen"; }
    // Two screen objects are equal when they stand for the same display.
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;

    CGRect frame() const { return d_.frame; }
    CGRect visibleFrame() const { return d_.visibleFrame; }
    CGFloat backingScaleFactor() const { return d_.backingScaleFactor; }
    const std::string& localizedName() const { return d_.name; }
    // "NSScreenNumber" (when the screen has a number), "NSDeviceSize" and
    // "NSDeviceResolution" (dots per inch, 72 a point).
    Any::Dictionary deviceDescription() const;

    // What the desktop's top panel keeps free at the top of the primary
    // screen (the top of its frame above the top of its visible frame);
    // 24 points, the platform's menu bar, when no panel reserves room or
    // there is no screen.
    static CGFloat menuBarThickness();

    // The window system hands its screens over through this; without it
    // there are none.
    using Provider = std::function<std::vector<Description>()>;
    static void setProvider(Provider provider);

    explicit NSScreen(Description d) : d_(std::move(d)) {}

private:
    Description d_;
};

// Non-zero when the display with this number is the machine's own panel.
std::uint32_t CGDisplayIsBuiltin(CGDirectDisplayID display);
