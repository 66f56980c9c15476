/*
 * Cuts a screen into tile corners, listed column by column. Tile sizes are raised to at least 1
 * first, so the rounding-up divisions that count columns and rows never divide by zero.
 */
#include "show/tile_grid.h"

#include <algorithm>

namespace show {

namespace {

std::int32_t CeilDiv(std::int32_t length, std::int32_t size)
{
    // Rounds up without adding to length, which could overflow: 1024 / 100 is 10, remainder 24, so
    // 11.
    return length / size + (length % size > 0 ? 1 : 0);
}

}  // namespace

std::int32_t UsableTileSize(std::int32_t size)
{
    return std::max<std::int32_t>(size, 1);
}

std::vector<TilePosition> BuildTileGrid(std::int32_t screenWidth, std::int32_t screenHeight, std::int32_t tileWidth,
                                        std::int32_t tileHeight)
{
    tileWidth = UsableTileSize(tileWidth);
    tileHeight = UsableTileSize(tileHeight);
    // A zero or negative screen side ends as 0: the list stays empty and no negative count reaches
    // the size_t casts.
    const std::int32_t columns = std::max(CeilDiv(screenWidth, tileWidth), 0);
    const std::int32_t rows = std::max(CeilDiv(screenHeight, tileHeight), 0);

    std::vector<TilePosition> tiles;
    tiles.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (std::int32_t c = 0; c < columns; ++c)
        for (std::int32_t r = 0; r < rows; ++r)
            tiles.push_back({c * tileWidth, r * tileHeight});
    return tiles;
}

}  // namespace show
