/*
 * Places the tiles as a chain of relations, each set from tiles already placed, so the statements
 * must keep their order.
 */
#include "menu/view/MenuTileLayout.h"

#include "NSView/FrameGeometry.h"

namespace {
constexpr CGFloat kInset = 15;
constexpr CGFloat kGap = 8;
constexpr CGFloat kWideHeight = 110;
constexpr CGFloat kHalfHeight = 94;
constexpr CGFloat kBarHeight = 40;
}  // namespace

// The pointers are dereferenced at once, so none may be null.
void layoutMenuTiles(const std::array<NSView*, kMenuTileCount>& tiles, CGFloat width) {
    auto& health = *tiles[static_cast<int>(MenuTile::health)];
    auto& cpu = *tiles[static_cast<int>(MenuTile::cpu)];
    auto& gpu = *tiles[static_cast<int>(MenuTile::gpu)];
    auto& disk = *tiles[static_cast<int>(MenuTile::disk)];
    auto& ram = *tiles[static_cast<int>(MenuTile::ram)];
    auto& network = *tiles[static_cast<int>(MenuTile::network)];
    auto& fan = *tiles[static_cast<int>(MenuTile::fan)];
    auto& battery = *tiles[static_cast<int>(MenuTile::battery)];
    auto& bar = *tiles[static_cast<int>(MenuTile::bar)];
    CGFloat wide = width - 2 * kInset;
    // At width 340 this is 151: the left tile spans 15 to 166 and the right one 174 to 325, which
    // leaves the inset of 15.
    CGFloat half = (width - 2 * kInset - kGap) / 2;

    zr::frameIs(health, kInset, 10, wide, kWideHeight);
    // The y passed in is only a placeholder that the spacing below the health tile replaces: 10 +
    // 110 + 8 = 128.
    zr::topSpaceTo(zr::frameIs(cpu, kInset, zr::y(cpu), half, kHalfHeight), health, kGap);
    zr::centerY(zr::leftSpaceTo(zr::size(gpu, cpu), cpu, kGap), cpu);
    zr::topSpaceTo(zr::size(zr::x(disk, cpu), cpu), cpu, kGap);
    zr::centerY(zr::leftSpaceTo(zr::size(ram, cpu), disk, kGap), disk);
    zr::topSpaceTo(zr::size(zr::x(network, cpu), cpu), disk, kGap);
    // Spacing from the disk tile works here because the network tile below it has the same x and
    // width.
    zr::centerY(zr::leftSpaceTo(zr::size(fan, cpu), disk, kGap), network);
    zr::topSpaceTo(zr::sizeIs(zr::x(battery, cpu), wide, kWideHeight), network, kGap);
    zr::topSpaceTo(zr::centerXEqualToSuper(zr::sizeIs(bar, wide, kBarHeight)), battery, kGap);
}
