/*
 * Derives edges and centres from a screen's frame and matches screens to the displays they stand
 * for. Each geometry call reads the frame afresh and keeps nothing. The display lookups form a
 * chain: the device description yields a number, that number must be an exact 32-bit value, and
 * only then is Core Graphics asked whether the display is built in.
 */
#include "Screens/ScreenGeometry.h"

#include <cmath>
#include <limits>

namespace zr {

CGFloat x(const NSScreen& screen) { return screen.frame().origin.x; }
CGFloat y(const NSScreen& screen) { return screen.frame().origin.y; }
CGFloat width(const NSScreen& screen) { return screen.frame().size.width; }
CGFloat height(const NSScreen& screen) { return screen.frame().size.height; }
CGSize size(const NSScreen& screen) { return screen.frame().size; }
CGPoint origin(const NSScreen& screen) { return screen.frame().origin; }
CGPoint center(const NSScreen& screen) { return {centerX(screen), centerY(screen)}; }
// The origin counts, since screens share one coordinate space: x 1440 and width 1920 give 1440 +
// 960 = 2400.
CGFloat centerX(const NSScreen& screen) { return x(screen) + width(screen) * 0.5; }
CGFloat centerY(const NSScreen& screen) { return y(screen) + height(screen) * 0.5; }
CGFloat maxX(const NSScreen& screen) { return x(screen) + width(screen); }
CGFloat maxY(const NSScreen& screen) { return y(screen) + height(screen); }

namespace detail {

// Tries the unsigned, signed and real readings in turn, and an integer reading that exists decides
// at once. 4294967295 passes, 4294967296 and -1 do not; 2.0 gives 2 and 2.5 nothing, so a number
// is refused rather than wrapped or rounded.
std::optional<std::uint32_t> exactUInt32(const Any& value) {
    constexpr auto top = std::numeric_limits<std::uint32_t>::max();
    if (auto u = value.asUnsigned()) {
        if (*u <= top) return static_cast<std::uint32_t>(*u);
        return std::nullopt;
    }
    if (auto i = value.asInteger()) {
        if (*i >= 0 && static_cast<std::uint64_t>(*i) <= top) return static_cast<std::uint32_t>(*i);
        return std::nullopt;
    }
    if (auto r = value.asReal()) {
        // Compared before converting: a real out of range may not be cast.
        if (std::isfinite(*r) && *r >= 0 && *r <= static_cast<double>(top) && std::trunc(*r) == *r)
            return static_cast<std::uint32_t>(*r);
    }
    return std::nullopt;
}

}  // namespace detail

std::optional<std::uint32_t> displayID(const NSScreen& screen) {
    auto description = screen.deviceDescription();
    auto found = description.find("NSScreenNumber");
    if (found == description.end()) return std::nullopt;
    return detail::exactUInt32(found->second);
}

bool isBuiltin(const NSScreen& screen) {
    auto id = displayID(screen);
    // A screen without a usable display number counts as not built in.
    return id && CGDisplayIsBuiltin(*id) != 0;
}

bool isMain(const NSScreen& screen) {
    auto main = NSScreen::mainScreen();
    return main && main->isEqual(&screen);
}

std::shared_ptr<NSScreen> builtinScreen() {
    for (auto& screen : NSScreen::screens())
        if (isBuiltin(*screen)) return screen;
    return nullptr;
}

}  // namespace zr
