#pragma once
// Where the panel's nine tiles sit, in a flipped view of the given width:
// the health tile on top, three rows of two half-width tiles, the battery
// tile and the bottom bar. The background window places its boxes with the
// same relations, so that each box lies exactly under its tile. Main thread
// only.

#include <array>

#include "AppKit/NSView.h"

// Tile indices, as the hover reports and the background boxes count them.
enum class MenuTile : int { health, cpu, gpu, disk, ram, network, fan, battery, bar };
inline constexpr int kMenuTileCount = 9;

// `tiles` in index order; each is laid out in its superview (which must be
// `width` wide for the bar to be centred), in the order of the indices.
void layoutMenuTiles(const std::array<NSView*, kMenuTileCount>& tiles, CGFloat width);
