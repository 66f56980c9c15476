// The saver on two monitors: a 1024 x 768 primary and an 800 x 600 monitor
// right of it, as the two-monitor test environment sets them up. Both are
// covered black; each shows the picture fitted to its own size and gets one
// tile per tick; activity on either ends the saver. Where the display has
// another layout, the tests are skipped.

#include "imaging/picture_fit.h"
#include "tests/e2e/support.h"
#include "imaging/pixels.h"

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

    // Starts the saver with the pointer resting at (x, y).
    SaverProcess StartSaver(int x, int y)
    {
        MoveMouseOnAnyMonitor(x, y);
        SetCursorPos(x, y);
        Pause(200ms);
        SaverProcess saver(L"/s");
        WaitForSaverWindow(saver);
        return saver;
    }

    RegistryScope registry_;
    TempFolder folder_;
};

// What a monitor of the given size shows of the picture once revealed: the
// 64 x 48 quadrants fitted and centred, rows and columns dropped or repeated.
win::PixelBuffer Expected(int width, int height)
{
    win::PixelBuffer source(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const Rgb c = colours.At(x, y, 64, 48);
            source.View().Row(y)[x] = win::Bgr(c.r, c.g, c.b);
        }
    win::PixelBuffer screen(width, height);
    const win::Rect fit = FitPictureToScreen(64, 48, width, height);
    win::StretchNearest(source.View(), screen.View(), fit);
    return screen;
}

// The pixels of `area` (screen coordinates) in `shot` (a capture of the
// virtual screen) against `expected`; the first few that differ are named.
testing::AssertionResult Shows(const Capture& shot, const RECT& area, const win::PixelBuffer& expected)
{
    int wrong = 0;
    std::string first;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) {
            const std::uint32_t want = expected.View().Row(y)[x];
            const Rgb w{std::uint8_t(want >> 16), std::uint8_t(want >> 8), std::uint8_t(want)};
            const Rgb got = shot.At(area.left - shot.Origin().x + x, area.top - shot.Origin().y + y);
            if (got != w && wrong++ < 3)
                first += " (" + std::to_string(area.left + x) + "," + std::to_string(area.top + y) + ") is " +
                         ToString(got) + ", not " + ToString(w) + ";";
        }
    if (wrong == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ:" << first << " capture saved as "
                                       << Narrow(shot.SaveArtifact("differs"));
}

}  // namespace

TEST_F(TwoMonitors, BothAreCoveredBlackAtTheStart)
{
    WriteSettings(100, 0, Picture());  // interval 0: nothing is ever revealed
    SaverProcess saver = StartSaver(500, 400);
    const HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
    const WindowInfo info = DescribeWindow(window);
    EXPECT_TRUE(info.rect == VirtualScreen()) << "the window covers " << Describe({info.rect});
    Pause(300ms);
    const Capture shot = Capture::Area(VirtualScreen());
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 0, 1824, 768), black));
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

TEST_F(TwoMonitors, EachMonitorShowsThePictureFittedToItsOwnSize)
{
    WriteSettings(100, 1, Picture());
    SaverProcess saver = StartSaver(500, 400);
    const win::PixelBuffer onPrimary = Expected(1024, 768), onSecond = Expected(800, 600);
    Capture shot = Capture::Area(VirtualScreen());
    WaitUntil(
        [&] {
            shot = Capture::Area(VirtualScreen());
            return Shows(shot, primary, onPrimary) && Shows(shot, second, onSecond);
        },
        15s);
    EXPECT_TRUE(Shows(shot, primary, onPrimary));
    EXPECT_TRUE(Shows(shot, second, onSecond));
    EXPECT_TRUE(AreaHasColour(shot, betweenThem, black)) << "the part of the window on no monitor";
    shot.SaveArtifact("revealed");
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

// 200 x 200 tiles: 6 x 4 on the primary, 4 x 3 on the second monitor. Each
// tick brings one new tile to each monitor that has tiles left, so the two
// advance in step until the second is complete (a look at the screen may
// fall between the two tiles of one tick); every tile appears once and stays.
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
    const ULONGLONG end = GetTickCount64() + interval * 40;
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
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

// Measured from where the pointer rested when the saver started, on the
// second monitor: 10 pixels do not end the saver, 11 do.
TEST_F(TwoMonitors, MovementOnTheSecondMonitorEndsTheSaver)
{
    WriteSettings(100, 1, Picture());
    SaverProcess saver = StartSaver(1400, 300);
    MoveMouseOnAnyMonitor(1410, 310);
    Pause(300ms);
    EXPECT_TRUE(saver.Running()) << "10 pixels on each axis";
    MoveMouseOnAnyMonitor(1411, 300);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

TEST_F(TwoMonitors, AKeyEndsTheSaver)
{
    WriteSettings(100, 1, Picture());
    SaverProcess saver = StartSaver(1400, 300);
    Pause(300ms);
    PressKey(VK_SHIFT);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}
