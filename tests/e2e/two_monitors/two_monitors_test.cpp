// The saver on two monitors: a 1024 x 768 primary and an 800 x 600 monitor
// right of it, as the two-monitor test environment sets them up. Both are
// covered black; each shows the picture fitted to its own size and gets one
// tile per tick; activity on either ends the saver. Where the display has
// another layout, the tests are skipped.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{220, 30, 30}, green{30, 200, 60}, blue{40, 60, 230}, yellow{240, 220, 40};
constexpr Quadrants colours{red, green, blue, yellow};
const RECT primary{0, 0, 1024, 768};
const RECT second{1024, 0, 1824, 600};
const RECT betweenThem{1024, 600, 1824, 768};  // below the second monitor: on none

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const std::vector<RECT>& rects)
{
    std::string text;
    for (const RECT& r : rects)
        text += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
                std::to_string(r.bottom) + ") ";
    return text;
}

class TwoMonitors : public testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<RECT> monitors = MonitorRects();
        if (monitors.size() != 2 || !(monitors[0] == primary) || !(monitors[1] == second))
            GTEST_SKIP() << "needs a 1024 x 768 primary monitor and an 800 x 600 one right of it; the monitors are "
                         << Describe(monitors);
    }

    void WriteSettings(DWORD tile, DWORD interval, const std::wstring& picture)
    {
        registry_.SetDword(L"ImageCount", 1);
        registry_.SetDword(L"PlayOrder", 0);
        registry_.SetDword(L"TileWidth", tile);
        registry_.SetDword(L"TileHeight", tile);
        registry_.SetDword(L"Interval", interval);
        registry_.SetDword(L"Pause", 600000);
        registry_.SetString(L"Image0", picture);
    }

    // A 4:3 picture without black: it fills both monitors exactly.
    std::wstring Picture()
    {
        const std::wstring path = folder_.File(L"quadrants.bmp");
        WriteBmp(path, 64, 48, colours);
        return path;
    }

    // Starts the saver with the pointer resting at (x, y) (the move returns
    // once Wine has the pointer there).
    SaverProcess StartSaver(int x, int y)
    {
        MoveMouseOnAnyMonitor(x, y);
        SetCursorPos(x, y);
        SaverProcess saver(L"/s");
        WaitForSaverWindow(saver);
        return saver;
    }

    RegistryScope registry_;
    TempFolder folder_;
};

// A square picture of 7 x 7 pixels: the red of each pixel tells its column
// and the green its row, so that a pixel on the screen says which pixel of
// the picture it shows.
constexpr int bands = 7;
Rgb BandColour(int column, int row)
{
    return {static_cast<std::uint8_t>(20 + 35 * column), static_cast<std::uint8_t>(20 + 35 * row), 160};
}

// Where each monitor shows the square picture, in screen coordinates,
// worked out by hand: fitted to the monitor's height and centred between
// black bars; each screen pixel shows the picture's pixel under its centre,
// so that band k begins at ceil(k * size / 7 - 1/2) from the picture's edge
// (size 768: 109.7 screen pixels a band; 600: 85.7).
struct Fitted {
    const char* monitor;
    RECT area;
    int columnStarts[bands + 1];  // each column's first x, then the right bar's
    int rowStarts[bands + 1];     // each row's first y, then the monitor's bottom
};
const Fitted fitted[] = {
    {"primary", primary, {128, 238, 347, 457, 567, 677, 786, 896}, {0, 110, 219, 329, 439, 549, 658, 768}},
    {"second", second, {1124, 1210, 1295, 1381, 1467, 1553, 1638, 1724}, {0, 86, 171, 257, 343, 429, 514, 600}},
};

int BandAt(const int (&starts)[bands + 1], int at)
{
    return static_cast<int>(std::upper_bound(starts, starts + bands + 1, at) - starts) - 1;
}

Rgb ExpectedAt(const Fitted& monitor, int x, int y)
{
    const int column = BandAt(monitor.columnStarts, x);
    if (column < 0 || column >= bands) return black;
    return BandColour(column, BandAt(monitor.rowStarts, y));
}

// What differs in `shot` (a capture of the virtual screen) from the
// monitor's edges of the picture: its first and last rows across the
// monitor, bars included, its first and last columns, and the bars beside
// them, which are black. Empty when nothing does; else how many and the
// first few. Nothing is saved, as it is asked while the tiles come.
std::string EdgeFaults(const Capture& shot, const Fitted& monitor)
{
    const int left = monitor.columnStarts[0], right = monitor.columnStarts[bands];
    const int top = monitor.rowStarts[0], bottom = monitor.rowStarts[bands];
    std::vector<POINT> points;
    for (int x = monitor.area.left; x < monitor.area.right; ++x)
        points.insert(points.end(), {{x, top}, {x, bottom - 1}});
    for (int y = top; y < bottom; ++y) {
        points.insert(points.end(), {{left, y}, {right - 1, y}});
        for (int x = monitor.area.left; x < left; ++x)
            points.push_back({x, y});
        for (int x = right; x < monitor.area.right; ++x)
            points.push_back({x, y});
    }
    int wrong = 0;
    std::string first;
    for (const POINT& p : points) {
        const Rgb want = ExpectedAt(monitor, p.x, p.y);
        const Rgb got = shot.At(p.x - shot.Origin().x, p.y - shot.Origin().y);
        if (got != want && wrong++ < 3)
            first += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") is " + ToString(got) + ", not " +
                     ToString(want) + ";";
    }
    if (wrong == 0) return "";
    return std::string(monitor.monitor) + ": " + std::to_string(wrong) + " pixels differ:" + first;
}

}  // namespace

TEST_F(TwoMonitors, BothAreCoveredBlackAtTheStart)
{
    WriteSettings(100, 0, Picture());  // interval 0: nothing is ever revealed
    SaverProcess saver = StartSaver(500, 400);
    const HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
    const WindowInfo info = DescribeWindow(window);
    EXPECT_TRUE(info.rect == VirtualScreen()) << "the window covers " << Describe({info.rect});
    Capture shot = Capture::Area(VirtualScreen());
    WaitUntil(
        [&] {
            shot = Capture::Area(VirtualScreen());
            return AreaHasColour(shot, Rect(0, 0, 1824, 768), black, 0);
        },
        kPatience);
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 0, 1824, 768), black));
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

TEST_F(TwoMonitors, EachMonitorShowsThePictureFittedToItsOwnSize)
{
    const std::wstring square = folder_.File(L"square.bmp");
    WriteBmp(square, bands, bands, [](int x, int y) { return BandColour(x, y); });
    WriteSettings(100, 1, square);
    SaverProcess saver = StartSaver(500, 400);
    Capture shot = Capture::Area(VirtualScreen());
    WaitUntil(
        [&] {
            shot = Capture::Area(VirtualScreen());
            return EdgeFaults(shot, fitted[0]).empty() && EdgeFaults(shot, fitted[1]).empty();
        },
        15s);
    for (const Fitted& monitor : fitted)
        EXPECT_EQ(EdgeFaults(shot, monitor), "") << "capture saved as " << Narrow(shot.SaveArtifact("differs"));
    EXPECT_TRUE(AreaHasColour(shot, betweenThem, black)) << "the part of the window on no monitor";
    shot.SaveArtifact("revealed");
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// 200 x 200 tiles: 6 x 4 on the primary, 4 x 3 on the second monitor. Each
// tick brings one new tile to each monitor that has tiles left, so the two
// advance in step until the second is complete (a look at the screen may
// fall between the two tiles of one tick); every tile appears once and stays.
// The screen is looked at until every tile is there, however slow the ticks
// come on a busy machine.
TEST_F(TwoMonitors, EveryTileOfBothMonitorsIsRevealedOnce)
{
    const int tile = 200, interval = 250;
    WriteSettings(tile, interval, Picture());
    struct Tile {
        int monitor;
        POINT centre;
    };
    std::vector<Tile> tiles;
    for (int m = 0; m < 2; ++m) {
        const RECT r = m == 0 ? primary : second;
        for (int x = r.left; x < r.right; x += tile)
            for (int y = r.top; y < r.bottom; y += tile)
                tiles.push_back({m,
                                 {std::min(x + tile / 2, static_cast<int>(r.right) - 1),
                                  std::min(y + tile / 2, static_cast<int>(r.bottom) - 1)}});
    }
    ASSERT_EQ(tiles.size(), 24u + 12u);

    SaverProcess saver = StartSaver(500, 400);
    std::vector<bool> seen(tiles.size(), false);
    std::vector<std::string> faults;
    std::string counts;  // lit tiles of each monitor at each look
    const ULONGLONG end = GetTickCount64() + interval * 40 + 30000;
    while (GetTickCount64() < end) {
        const Capture shot = Capture::Area(VirtualScreen());
        int lit[2] = {0, 0};
        for (size_t i = 0; i < tiles.size(); ++i) {
            const bool now = shot.At(tiles[i].centre.x, tiles[i].centre.y) != black;
            if (!now && seen[i]) faults.push_back("tile " + std::to_string(i) + " turned black again");
            seen[i] = seen[i] || now;
            lit[tiles[i].monitor] += now;
        }
        counts += " " + std::to_string(lit[0]) + "/" + std::to_string(lit[1]);
        if (std::abs(std::min(lit[0], 12) - lit[1]) > 1)
            faults.push_back("the monitors are out of step at " + std::to_string(lit[0]) + " and " +
                             std::to_string(lit[1]) + " tiles");
        if (lit[0] == 24 && lit[1] == 12) break;
        Pause(20ms);
    }
    EXPECT_THAT(faults, testing::IsEmpty()) << "lit tiles, primary/second:" << counts;
    for (size_t i = 0; i < tiles.size(); ++i)
        EXPECT_TRUE(seen[i]) << "tile " << i << " of monitor " << tiles[i].monitor << " at (" << tiles[i].centre.x
                             << "," << tiles[i].centre.y << ") never appeared";
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// Measured from where the pointer rested when the saver started, on the
// second monitor: 10 pixels do not end the saver, 11 do.
TEST_F(TwoMonitors, MovementOnTheSecondMonitorEndsTheSaver)
{
    WriteSettings(100, 1, Picture());
    SaverProcess saver = StartSaver(1400, 300);
    MoveMouseOnAnyMonitor(1410, 310);
    ExpectNothingFor(300ms, "10 pixels on each axis end the saver", [&] { return !saver.Running(); });
    MoveMouseOnAnyMonitor(1411, 300);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

TEST_F(TwoMonitors, AKeyEndsTheSaver)
{
    WriteSettings(100, 1, Picture());
    SaverProcess saver = StartSaver(1400, 300);  // in front, its loop running
    PressKey(VK_SHIFT);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}
