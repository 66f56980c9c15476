#pragma once
// The saver's picture on every monitor. The saver window covers the whole
// virtual screen; within it each monitor shows the same picture, fitted and
// centred for the monitor's own size, in tiles laid out from the monitor's
// own top-left corner, and each tick of the reveal brings one tile to every
// monitor that still has tiles. Parts of the window that no monitor shows
// stay black.
//
// Plain code without the window system: the layout and the reveal step are
// tested natively. With one monitor covering the window this is exactly the
// single-screen saver: one grid, one fitted picture, one tile per tick.

#include "imaging/picture_fit.h"
#include "imaging/pixels.h"
#include "show/tile_grid.h"

#include <cstdint>
#include <vector>

namespace show {

// One monitor's part of the saver.
struct MonitorStage {
    base::Rect area;                  // the monitor, in window coordinates
    base::Rect picture;               // where the current picture lands, in the monitor's own coordinates
    imaging::PixelBuffer staged;      // the staged picture, the monitor's size: the picture on black
    std::vector<TilePosition> tiles;  // the tiles still to be revealed, in window coordinates
    std::int32_t tileWidth = 1;       // the size of every tile of the grid
    std::int32_t tileHeight = 1;
};

// The monitors as the window sees them: each (given in screen coordinates)
// moved by the window's position and cut to the window. Monitors outside the
// window are left out; when none is left, the whole window counts as one
// monitor, so that the saver always has somewhere to show its pictures.
std::vector<base::Rect> MonitorsInWindow(const std::vector<base::Rect>& monitorsOnScreen, const base::Rect& window);

// One stage per monitor, nothing staged and no tiles yet.
std::vector<MonitorStage> StagesFor(const std::vector<base::Rect>& monitorsInWindow);

// Makes ready for the next picture: a staged picture of the monitor's size
// and the monitor's tile grid, column by column as BuildTileGrid lays it
// out, moved to the monitor's corner. A staged picture of that size is
// kept as it is (FitPicture blackens what the next picture leaves, the
// drawing covers the rest); any other is replaced by a black one.
void LayOutTiles(MonitorStage& stage, std::int32_t tileWidth, std::int32_t tileHeight);

// Where a picture of the given size lands on the monitor: FitPictureToScreen
// with the monitor's width and height. The staged picture is blackened
// around that rectangle, all of it when the rectangle is empty.
void FitPicture(MonitorStage& stage, std::int32_t pictureWidth, std::int32_t pictureHeight);

// Takes a tile drawn uniformly at random out of `tiles` (the entries behind
// it move up); false when the list is empty.
bool TakeRandomTile(std::vector<TilePosition>& tiles, TilePosition& tile);

// One tick of the reveal: every monitor that still has tiles gives up one,
// taken at random, and its part on that monitor is copied from the monitor's
// staged picture into `backBuffer` (the window's pixels). `revealed` gets
// the rectangles copied, in window coordinates, for the window to show.
// False, and nothing done, once every monitor is complete.
bool RevealStep(std::vector<MonitorStage>& stages, imaging::PixelView backBuffer, std::vector<base::Rect>& revealed);

}  // namespace show
