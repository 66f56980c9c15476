// The stage of each monitor: where the monitors lie in the saver window,
// how each lays out its tiles and its picture, and the reveal step that
// brings one tile to every monitor per tick.

#include "show/monitor_stage.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>

using namespace show;

namespace {

// Monitor arrangements as the system reports them (screen coordinates,
// primary first), with the virtual screen that the window covers and the
// monitors as the window sees them.
struct Arrangement {
    std::string label;
    std::vector<base::Rect> onScreen;
    base::Rect window;
    std::vector<base::Rect> inWindow;
};

const std::vector<Arrangement>& Arrangements()
{
    static const std::vector<Arrangement> rows = {
        {"one monitor", {{0, 0, 1024, 768}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
        {"side by side, the second smaller",
         {{0, 0, 1024, 768}, {1024, 0, 800, 600}},
         {0, 0, 1824, 768},
         {{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
        {"stacked, the second larger",
         {{0, 0, 1024, 768}, {0, 768, 1280, 1024}},
         {0, 0, 1280, 1792},
         {{0, 0, 1024, 768}, {0, 768, 1280, 1024}}},
        {"secondary left of the primary",
         {{0, 0, 1920, 1080}, {-1280, 56, 1280, 1024}},
         {-1280, 0, 3200, 1080},
         {{1280, 0, 1920, 1080}, {0, 56, 1280, 1024}}},
        {"secondary above the primary",
         {{0, 0, 1024, 768}, {112, -600, 800, 600}},
         {0, -600, 1024, 1368},
         {{0, 600, 1024, 768}, {112, 0, 800, 600}}},
        {"three in a row, primary in the middle",
         {{0, 0, 1024, 768}, {-1024, 0, 1024, 768}, {1024, -200, 768, 1024}},
         {-1024, -200, 2816, 1024},
         {{1024, 200, 1024, 768}, {0, 200, 1024, 768}, {2048, 0, 768, 1024}}},
    };
    return rows;
}

TEST(MonitorStage, MonitorsInWindowCoordinates)
{
    for (const Arrangement& a : Arrangements())
        EXPECT_EQ(MonitorsInWindow(a.onScreen, a.window), a.inWindow) << a.label;

    // While the display changes, the system may report monitors the window
    // does not cover (yet): they are cut to it or left out; with none left,
    // the window is the one monitor.
    struct Row {
        const char* label;
        std::vector<base::Rect> onScreen;
        base::Rect window;
        std::vector<base::Rect> want;
    };
    const Row rows[] = {
        {"partly outside",
         {{0, 0, 1024, 768}, {1024, 0, 800, 600}},
         {0, 0, 1324, 768},
         {{0, 0, 1024, 768}, {1024, 0, 300, 600}}},
        {"one wholly outside", {{0, 0, 1024, 768}, {1024, 0, 800, 600}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
        {"none inside", {{2000, 0, 800, 600}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
        {"none reported", {}, {-800, 0, 1824, 768}, {{0, 0, 1824, 768}}},
        {"without area", {{0, 0, 0, 768}}, {0, 0, 1024, 768}, {{0, 0, 1024, 768}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MonitorsInWindow(r.onScreen, r.window), r.want) << r.label;
}

// One monitor covering the window is the single-screen layout exactly: the
// same grid in the same order, the same fitted picture.
TEST(MonitorStage, OneMonitorIsTheSingleScreenLayout)
{
    struct Row {
        int sw, sh, tw, th, pw, ph;
    };
    const Row rows[] = {
        {1024, 768, 32, 32, 1024, 768},
        {1024, 768, 100, 100, 600, 800},
        {1280, 1024, 5, 7, 1600, 400},
        {800, 600, 0, -3, 500, 500},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sw << "x" << r.sh << ", tiles " << r.tw << "x" << r.th << ", picture "
                                        << r.pw << "x" << r.ph);
        std::vector<MonitorStage> stages = StagesFor(MonitorsInWindow({{0, 0, r.sw, r.sh}}, {0, 0, r.sw, r.sh}));
        ASSERT_EQ(stages.size(), 1u);
        LayOutTiles(stages[0], r.tw, r.th);
        FitPicture(stages[0], r.pw, r.ph);
        const std::vector<TilePosition> grid = BuildTileGrid(r.sw, r.sh, r.tw, r.th);
        ASSERT_EQ(stages[0].tiles.size(), grid.size());
        EXPECT_TRUE(std::equal(grid.begin(), grid.end(), stages[0].tiles.begin(),
                               [](const TilePosition& a, const TilePosition& b) { return a.x == b.x && a.y == b.y; }));
        EXPECT_EQ(stages[0].picture, FitPictureToScreen(r.pw, r.ph, r.sw, r.sh));
        EXPECT_EQ(stages[0].staged.Width(), r.sw);
        EXPECT_EQ(stages[0].staged.Height(), r.sh);
    }
}

// Every monitor: a staged picture of its own size, the grid from its own
// corner, the picture fitted to its own size and centred in it.
TEST(MonitorStage, EachMonitorLaysOutItsOwnGridAndPicture)
{
    const int tile = 100, pictureWidth = 1600, pictureHeight = 1200;
    for (const Arrangement& a : Arrangements()) {
        SCOPED_TRACE(a.label);
        std::vector<MonitorStage> stages = StagesFor(a.inWindow);
        ASSERT_EQ(stages.size(), a.inWindow.size());
        for (MonitorStage& stage : stages) {
            LayOutTiles(stage, tile, tile);
            FitPicture(stage, pictureWidth, pictureHeight);
            const base::Rect m = stage.area;
            SCOPED_TRACE(testing::PrintToString(m));
            EXPECT_EQ(stage.staged.Width(), m.width);
            EXPECT_EQ(stage.staged.Height(), m.height);
            const size_t columns = (m.width + tile - 1) / tile, rows = (m.height + tile - 1) / tile;
            ASSERT_EQ(stage.tiles.size(), columns * rows);
            EXPECT_EQ(std::make_pair(stage.tiles.front().x, stage.tiles.front().y), std::make_pair(m.left, m.top));
            EXPECT_EQ(std::make_pair(stage.tiles[1].x, stage.tiles[1].y), std::make_pair(m.left, m.top + tile))
                << "down the first column first";
            EXPECT_EQ(std::make_pair(stage.tiles.back().x, stage.tiles.back().y),
                      std::make_pair(m.left + static_cast<int>(columns - 1) * tile,
                                     m.top + static_cast<int>(rows - 1) * tile));
            EXPECT_EQ(stage.picture, FitPictureToScreen(pictureWidth, pictureHeight, m.width, m.height));

            // The next picture goes into the staged picture kept from this
            // one: black around it, and what it covers left to its drawing.
            imaging::PixelView staged = stage.staged.View();
            std::fill(staged.bits, staged.bits + static_cast<size_t>(staged.width) * staged.height, 0xFFFFFFFFu);
            LayOutTiles(stage, tile, tile);
            FitPicture(stage, 1000, 1000);
            const imaging::ConstPixelView again = std::as_const(stage.staged).View();
            EXPECT_EQ(again.bits, staged.bits) << "kept";
            const base::Rect& p = stage.picture;
            long wrong = 0;
            for (int y = 0; y < again.height; ++y)
                for (int x = 0; x < again.width; ++x) {
                    const bool covered = x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height;
                    wrong += again.Row(y)[x] != (covered ? 0xFFFFFFFFu : 0u);
                }
            EXPECT_EQ(wrong, 0) << "pixels that are not black around the square picture, or not left under it";
        }
    }
    // Concretely, beside a 1024 x 768 primary, an 800 x 600 monitor shows a
    // 4:3 picture filling it exactly, and a 1280 x 1024 one cuts its sides.
    MonitorStage small{{1024, 0, 800, 600}, {}, {}, {}};
    FitPicture(small, 1600, 1200);
    EXPECT_EQ(small.picture, (base::Rect{0, 0, 800, 600}));
    MonitorStage tall{{0, 768, 1280, 1024}, {}, {}, {}};
    FitPicture(tall, 1600, 1200);
    EXPECT_EQ(tall.picture, (base::Rect{-42, 0, 1365, 1024}));
}

// The reveal over a whole picture: each step takes one tile of every
// monitor that still has tiles, until the largest grid is done; every tile
// is revealed once, only within its monitor; the back buffer then equals
// each staged picture on its monitor and is untouched elsewhere.
TEST(MonitorStage, RevealStepBringsOneTileToEveryMonitorUntilAllAreComplete)
{
    constexpr std::uint32_t untouched = 0xDEADBEEF;
    for (const Arrangement& a : Arrangements()) {
        SCOPED_TRACE(a.label);
        std::vector<MonitorStage> stages = StagesFor(a.inWindow);
        for (size_t i = 0; i < stages.size(); ++i) {
            LayOutTiles(stages[i], 100, 90);
            imaging::PixelView staged = stages[i].staged.View();
            for (int y = 0; y < staged.height; ++y)
                for (int x = 0; x < staged.width; ++x)
                    staged.Row(y)[x] = static_cast<std::uint32_t>((i + 1) << 24 | y << 12 | x);
        }
        imaging::PixelBuffer window(a.window.width, a.window.height);
        imaging::PixelView back = window.View();
        std::fill(back.bits, back.bits + static_cast<size_t>(back.width) * back.height, untouched);

        std::vector<size_t> left;
        for (const MonitorStage& s : stages)
            left.push_back(s.tiles.size());
        const size_t steps = *std::max_element(left.begin(), left.end());
        std::set<std::tuple<int, int>> seen;
        std::vector<base::Rect> revealed;
        for (size_t step = 0; step < steps; ++step) {
            ASSERT_TRUE(RevealStep(stages, back, revealed)) << "step " << step;
            size_t expected = 0;
            for (size_t i = 0; i < stages.size(); ++i) {
                if (left[i] == 0) continue;
                ++expected;
                --left[i];
                EXPECT_EQ(stages[i].tiles.size(), left[i]) << "monitor " << i << ", step " << step;
            }
            ASSERT_EQ(revealed.size(), expected) << "step " << step;
            for (const base::Rect& r : revealed) {
                EXPECT_TRUE(seen.insert({r.left, r.top}).second) << testing::PrintToString(r) << " twice";
                const bool insideOne = std::any_of(stages.begin(), stages.end(), [&](const MonitorStage& s) {
                    const base::Rect m = s.area;
                    return r.left >= m.left && r.top >= m.top && r.left + r.width <= m.left + m.width &&
                           r.top + r.height <= m.top + m.height;
                });
                EXPECT_TRUE(insideOne) << testing::PrintToString(r) << " crosses a monitor's edge";
            }
        }
        EXPECT_FALSE(RevealStep(stages, back, revealed)) << "every monitor is complete";
        EXPECT_TRUE(revealed.empty());

        size_t wrong = 0;
        for (int y = 0; y < back.height; ++y) {
            for (int x = 0; x < back.width; ++x) {
                std::uint32_t want = untouched;
                for (size_t i = 0; i < stages.size(); ++i) {
                    const base::Rect m = stages[i].area;
                    if (x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height)
                        want = static_cast<std::uint32_t>((i + 1) << 24 | (y - m.top) << 12 | (x - m.left));
                }
                if (back.Row(y)[x] != want && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << back.Row(y)[x] << ", not "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
