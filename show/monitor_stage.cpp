#include "show/monitor_stage.h"

#include "base/random.h"

#include <algorithm>
#include <cstring>

namespace show {

namespace {

// The part of `r` inside `bounds`; empty (width or height 0) when they do not meet.
base::Rect Intersect(const base::Rect& r, const base::Rect& bounds)
{
    // In 64 bits: a tile of the largest size reaches far past 32 bits.
    const std::int64_t left = std::max<std::int64_t>(r.left, bounds.left);
    const std::int64_t top = std::max<std::int64_t>(r.top, bounds.top);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{r.left} + r.width, std::int64_t{bounds.left} + bounds.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{r.top} + r.height, std::int64_t{bounds.top} + bounds.height);
    if (right <= left || bottom <= top) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

bool Empty(const base::Rect& r)
{
    return r.width <= 0 || r.height <= 0;
}

// Copies `part` (window coordinates, inside the stage's monitor) from the
// staged picture into the back buffer.
void CopyToBackBuffer(const MonitorStage& stage, const base::Rect& part, imaging::PixelView backBuffer)
{
    const imaging::ConstPixelView staged = stage.staged.View();
    const base::Rect inside = Intersect(part, {0, 0, backBuffer.width, backBuffer.height});
    if (Empty(inside) || staged.width < stage.area.width || staged.height < stage.area.height) return;
    for (std::int32_t y = inside.top; y < inside.top + inside.height; ++y) {
        const std::uint32_t* from = staged.Row(y - stage.area.top) + (inside.left - stage.area.left);
        std::memcpy(backBuffer.Row(y) + inside.left, from, static_cast<size_t>(inside.width) * sizeof(std::uint32_t));
    }
}

}  // namespace

std::vector<base::Rect> MonitorsInWindow(const std::vector<base::Rect>& monitorsOnScreen, const base::Rect& window)
{
    std::vector<base::Rect> inWindow;
    for (const base::Rect& monitor : monitorsOnScreen) {
        base::Rect part = Intersect(monitor, window);
        if (Empty(part)) continue;
        part.left -= window.left;
        part.top -= window.top;
        inWindow.push_back(part);
    }
    if (inWindow.empty() && !Empty(window)) inWindow.push_back({0, 0, window.width, window.height});
    return inWindow;
}

std::vector<MonitorStage> StagesFor(const std::vector<base::Rect>& monitorsInWindow)
{
    std::vector<MonitorStage> stages(monitorsInWindow.size());
    for (size_t i = 0; i < stages.size(); ++i)
        stages[i].area = monitorsInWindow[i];
    return stages;
}

void LayOutTiles(MonitorStage& stage, std::int32_t tileWidth, std::int32_t tileHeight)
{
    // The staged picture of the same size is kept: no picture change costs
    // an allocation of the monitor's size, nor a pass over all of it. Otherwise
    // the old one goes first, so that the two are never held together.
    if (stage.staged.Width() != stage.area.width || stage.staged.Height() != stage.area.height) {
        stage.staged = imaging::PixelBuffer();
        stage.staged = imaging::PixelBuffer(stage.area.width, stage.area.height);
    }
    stage.tileWidth = UsableTileSize(tileWidth);
    stage.tileHeight = UsableTileSize(tileHeight);
    stage.tiles = BuildTileGrid(stage.area.width, stage.area.height, stage.tileWidth, stage.tileHeight);
    for (TilePosition& tile : stage.tiles) {
        tile.x += stage.area.left;
        tile.y += stage.area.top;
    }
}

void FitPicture(MonitorStage& stage, std::int32_t pictureWidth, std::int32_t pictureHeight)
{
    stage.picture = FitPictureToScreen(pictureWidth, pictureHeight, stage.area.width, stage.area.height);
    const imaging::PixelView staged = stage.staged.View();
    const base::Rect all{0, 0, staged.width, staged.height};
    const base::Rect inside = Intersect(stage.picture, all);
    if (Empty(inside)) {
        imaging::FillPixels(staged, all, 0);
        return;
    }
    // The bars beside the picture: above, below, left and right of it.
    const std::int32_t below = inside.top + inside.height, right = inside.left + inside.width;
    imaging::FillPixels(staged, {0, 0, staged.width, inside.top}, 0);
    imaging::FillPixels(staged, {0, below, staged.width, staged.height - below}, 0);
    imaging::FillPixels(staged, {0, inside.top, inside.left, inside.height}, 0);
    imaging::FillPixels(staged, {right, inside.top, staged.width - right, inside.height}, 0);
}

bool TakeRandomTile(std::vector<TilePosition>& tiles, TilePosition& tile)
{
    if (tiles.empty()) return false;
    auto index = static_cast<size_t>(base::Random(static_cast<std::int32_t>(tiles.size())));
    tile = tiles[index];
    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool RevealStep(std::vector<MonitorStage>& stages, imaging::PixelView backBuffer, std::vector<base::Rect>& revealed)
{
    revealed.clear();
    bool any = false;
    for (MonitorStage& stage : stages) {
        TilePosition tile;
        if (!TakeRandomTile(stage.tiles, tile)) continue;
        any = true;
        // A tile of the last column or row reaches past the monitor's edge;
        // only its part on the monitor is shown, never on a neighbour.
        const base::Rect part = Intersect({tile.x, tile.y, stage.tileWidth, stage.tileHeight}, stage.area);
        if (Empty(part)) continue;
        CopyToBackBuffer(stage, part, backBuffer);
        revealed.push_back(part);
    }
    return any;
}

}  // namespace show
