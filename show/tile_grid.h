#pragma once
// The tile grid of the saver: one entry per tile of the screen, in the
// order in which the grid is laid out (down the first column, then down the
// second, and so on).

#include <cstdint>
#include <vector>

namespace show {

// The position of one tile: its left and top edge in window pixels.
struct TilePosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Tile sizes below 1 are taken as 1 pixel: a grid needs a size to divide by.
std::int32_t UsableTileSize(std::int32_t size);

// All tiles covering a screen of the given size. The tiles of the last column
// and row reach past the right and bottom edges when the division leaves a
// remainder.
std::vector<TilePosition> BuildTileGrid(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t tileWidth,
                                        std::int32_t tileHeight);

}  // namespace show
