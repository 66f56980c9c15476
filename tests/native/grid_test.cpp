/*
 * Checks the layout arithmetic of BuildTileGrid and FitPictureToScreen with plain numbers, without
 * drawing anything. Tiles run down each column before moving right, and picture rectangles may
 * reach beyond the screen.
 */
#include "imaging/picture_fit.h"
#include "show/tile_grid.h"

#include <gtest/gtest.h>

#include <set>

using namespace show;

namespace {

TEST(TileGrid, LaysOutColumnsOfRows)
{
    struct Row {
        int sw, sh, tw, th;
        size_t count;
        TilePosition second, last;
    };
    // Partial tiles at the right and bottom count as whole ones: 100-pixel tiles on 1024 x 768
    // need 11 columns of 8 rows, 88 in all.
    const Row rows[] = {
        {1024, 768, 32, 32, 768, {0, 32}, {992, 736}},
        {1024, 768, 100, 100, 88, {0, 100}, {1000, 700}},
        {800, 600, 5, 5, 19200, {0, 5}, {795, 595}},
        {10, 10, 20, 20, 1, {}, {0, 0}},
    };
    for (const Row& r : rows) {
        auto tiles = BuildTileGrid(r.sw, r.sh, r.tw, r.th);
        ASSERT_EQ(tiles.size(), r.count) << r.sw << "x" << r.sh << " tiles " << r.tw << "x" << r.th;
        EXPECT_EQ(tiles.front().x, 0);
        EXPECT_EQ(tiles.front().y, 0);
        if (r.count > 1) {
            EXPECT_EQ(tiles[1].x, r.second.x);
            EXPECT_EQ(tiles[1].y, r.second.y);
        }
        EXPECT_EQ(tiles.back().x, r.last.x) << r.tw;
        EXPECT_EQ(tiles.back().y, r.last.y) << r.th;
    }
}

TEST(TileGrid, The25thTileStartsTheSecondColumn)
{
    auto tiles = BuildTileGrid(1024, 768, 32, 32);
    // A column holds 768 / 32 = 24 tiles, so index 24 is the first of the next.
    EXPECT_EQ(tiles[24].x, 32);
    EXPECT_EQ(tiles[24].y, 0);
}

TEST(TileGrid, EveryTileOnce)
{
    auto tiles = BuildTileGrid(1000, 700, 33, 17);
    std::set<std::pair<int, int>> seen;
    for (const auto& t : tiles)
        EXPECT_TRUE(seen.insert({t.x, t.y}).second) << t.x << "," << t.y;
    // 1000 / 33 rounds up to 31 columns and 700 / 17 to 42 rows.
    EXPECT_EQ(seen.size(), size_t{31 * 42});
}

TEST(TileGrid, SizesBelowOneAreOnePixel)
{
    EXPECT_EQ(BuildTileGrid(4, 3, 0, 0).size(), 12u);
    EXPECT_EQ(BuildTileGrid(4, 3, -5, 1).size(), 12u);
    // The extreme values check that neither the clamping nor the rounding up overflows.
    EXPECT_EQ(BuildTileGrid(4, 3, INT32_MIN, INT32_MIN).size(), 12u);
    EXPECT_EQ(BuildTileGrid(4, 3, INT32_MAX, INT32_MAX).size(), 1u);
    EXPECT_TRUE(BuildTileGrid(0, 0, 32, 32).empty());
}

TEST(PictureFit, ScalesAndCentres)
{
    struct Row {
        int w, h, sw, sh;
        base::Rect want;
    };
    // Landscape and square pictures take the screen's height; the portrait one takes its width,
    // giving 800 * 1024 / 600 = 1365 rows. Half pixels are cut towards zero: (768 - 1365) / 2
    // becomes -298.
    const Row rows[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},      {500, 500, 1024, 768, {128, 0, 768, 768}},
        {600, 800, 1024, 768, {0, -298, 1024, 1365}},   {1600, 400, 1024, 768, {-1024, 0, 3072, 768}},
        {1024, 768, 1280, 1024, {-42, 0, 1365, 1024}},  {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},
        {6000, 4000, 3840, 2160, {300, 0, 3240, 2160}},
    };
    for (const Row& r : rows) {
        base::Rect got = FitPictureToScreen(r.w, r.h, r.sw, r.sh);
        EXPECT_EQ(got, r.want) << r.w << "x" << r.h << " on " << r.sw << "x" << r.sh << ": got " << got.left << ","
                               << got.top << " " << got.width << "x" << got.height;
    }
}

TEST(PictureFit, NoAreaDrawsNothingAndHugeStaysIn32Bits)
{
    EXPECT_EQ(FitPictureToScreen(0, 100, 1024, 768), base::Rect{});
    EXPECT_EQ(FitPictureToScreen(100, 0, 1024, 768), base::Rect{});
    // Scaled to 2160 rows, the width would be 67000000 * 2160, far past 32 bits; a wrapped result
    // could show up as a wrong sign.
    base::Rect huge = FitPictureToScreen(67000000, 1, 3840, 2160);
    EXPECT_EQ(huge.height, 2160);
    EXPECT_GT(huge.width, 0);
    EXPECT_LT(huge.left, 0);
}

}  // namespace
