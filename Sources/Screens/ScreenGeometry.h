#pragma once
// A screen's frame by single coordinates (the whole screen, menu bar
// included), its display number, and which screen is built in or main.
// Read-only. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "AppKit/NSScreen.h"
#include "Foundation/Any.h"

namespace zr {

CGFloat x(const NSScreen& screen);
CGFloat y(const NSScreen& screen);
CGFloat width(const NSScreen& screen);
CGFloat height(const NSScreen& screen);
CGSize size(const NSScreen& screen);
CGPoint origin(const NSScreen& screen);
CGPoint center(const NSScreen& screen);
CGFloat centerX(const NSScreen& screen);
CGFloat centerY(const NSScreen& screen);
CGFloat maxX(const NSScreen& screen);
CGFloat maxY(const NSScreen& screen);

// "NSScreenNumber" of the device description, when it is a whole number
// that fits 32 unsigned bits.
std::optional<std::uint32_t> displayID(const NSScreen& screen);
// The display number names the machine's own panel.
bool isBuiltin(const NSScreen& screen);
// The platform's main screen is this one.
bool isMain(const NSScreen& screen);
// The first screen, in the platform's order, whose number names the
// machine's own panel; null when none does.
std::shared_ptr<NSScreen> builtinScreen();

namespace detail {
std::optional<std::uint32_t> exactUInt32(const Any& value);
}  // namespace detail

}  // namespace zr
