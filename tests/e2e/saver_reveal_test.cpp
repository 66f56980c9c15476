// The reveal cycle seen on the screen: tiles of the staged picture appear on
// black one per tick in random order, each once, until the screen equals the
// staged picture; after the pause the next picture of the list follows, the
// built-in picture taking the turn of a missing file. A picture that fails
// to load is reported once, and the cycle goes on when the file is mended.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace e2e;
using testing::Contains;
using testing::Not;

namespace {

struct Settings {
    DWORD tileWidth = 100;
    DWORD tileHeight = 100;
    DWORD interval = 1;
    DWORD pause = 60000;
    std::vector<std::wstring> files;
};

void WriteSettings(RegistryScope& registry, const Settings& s)
{
    registry.SetDword(L"ImageCount", static_cast<DWORD>(s.files.size()));
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", s.tileWidth);
    registry.SetDword(L"TileHeight", s.tileHeight);
    registry.SetDword(L"Interval", s.interval);
    registry.SetDword(L"Pause", s.pause);
    for (size_t i = 0; i < s.files.size(); ++i)
        registry.SetString(L"Image" + std::to_wstring(i), s.files[i]);
}

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{220, 30, 30}, green{30, 200, 60}, blue{40, 60, 230}, yellow{240, 220, 40};
constexpr Quadrants colours{red, green, blue, yellow};

// Starts the saver and waits for its window. The cursor is put in one place
// first, Wine's and the X server's alike: Wine takes the X pointer's
// position when the window appears, and a difference of more than 10
// pixels from Wine's own (SendInput of earlier tests moved only that) would
// count as a movement.
SaverProcess StartSaver(const Where& where = Where::current())
{
    MoveMouseTo(500, 400, where);
    SetCursorPos(500, 400);
    SaverProcess saver(L"/s", where);
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), 5s, where);
    return saver;
}

// Polls the screen until it equals `expected` everywhere, or `timeout`
// passes; the last capture is returned for the assertion.
Capture WaitForScreen(const std::function<Rgb(int, int)>& expected, Ms timeout)
{
    Capture shot = Capture::Screen();
    const SIZE size = ScreenSize();
    auto equal = [&] {
        shot = Capture::Screen();
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                if (shot.At(x, y) != expected(x, y)) return false;
        return true;
    };
    WaitUntil(equal, timeout);
    return shot;
}

testing::AssertionResult ScreenEquals(const Capture& shot, const std::function<Rgb(int, int)>& expected)
{
    const SIZE size = ScreenSize();
    testing::AssertionResult result = testing::AssertionSuccess();
    // The first pixel that differs is reported, with a saved capture.
    for (int y = 0; y < size.cy && result; ++y)
        for (int x = 0; x < size.cx && result; ++x)
            if (shot.At(x, y) != expected(x, y)) result = AreaHasColour(shot, Rect(x, y, 1, 1), expected(x, y));
    return result;
}

//--- Tile order ---------------------------------------------------------------

// The tiles of a 1024 x 768 screen in a grid of `tile` pixels, numbered as
// the saver lays them out (down each column); each is watched at its centre.
struct Grid {
    int tile;
    int columns() const { return (1024 + tile - 1) / tile; }
    int rows() const { return (768 + tile - 1) / tile; }
    int count() const { return columns() * rows(); }
    POINT Centre(int index) const
    {
        const int c = index / rows(), r = index % rows();
        return {std::min(c * tile + tile / 2, 1023), std::min(r * tile + tile / 2, 767)};
    }
};

struct Reveal {
    std::vector<int> order;           // tile indexes as they turned non-black
    std::vector<ULONGLONG> times;     // when each of them was first seen
    std::vector<std::string> faults;  // tiles seen together or turning black again
};

// Samples the screen while a picture without black parts is revealed and
// records the order in which the tiles appear, until all have appeared or
// `timeout` passes.
Reveal WatchReveal(const Grid& grid, Ms timeout)
{
    Reveal reveal;
    std::vector<bool> shown(grid.count(), false);
    const ULONGLONG end = GetTickCount64() + timeout.count();
    while (std::count(shown.begin(), shown.end(), true) < grid.count() && GetTickCount64() < end) {
        const Capture shot = Capture::Screen();
        const ULONGLONG now = GetTickCount64();
        std::vector<int> fresh;
        for (int i = 0; i < grid.count(); ++i) {
            const POINT p = grid.Centre(i);
            const bool lit = shot.At(p.x, p.y) != black;
            if (lit && !shown[i]) fresh.push_back(i);
            if (!lit && shown[i]) reveal.faults.push_back("tile " + std::to_string(i) + " turned black again");
            shown[i] = shown[i] || lit;
        }
        if (fresh.size() > 1) reveal.faults.push_back(std::to_string(fresh.size()) + " tiles appeared at once");
        for (int i : fresh) {
            reveal.order.push_back(i);
            reveal.times.push_back(now);
        }
        Pause(10ms);
    }
    return reveal;
}

std::string Describe(const Reveal& reveal)
{
    std::string text = "order";
    for (size_t i = 0; i < reveal.order.size(); ++i)
        text +=
            " " + std::to_string(reveal.order[i]) + "@" + std::to_string(reveal.times[i] - reveal.times.front()) + "ms";
    return text;
}

// One tile per tick: successive tiles come about one interval apart, never
// two in one tick, and no tick passes without a new tile (a tile revealed a
// second time would leave such a gap).
testing::AssertionResult OneNewTilePerTick(const Reveal& reveal, int interval)
{
    if (!reveal.faults.empty()) return testing::AssertionFailure() << reveal.faults.front() << "; " << Describe(reveal);
    for (size_t i = 1; i < reveal.times.size(); ++i) {
        const auto gap = reveal.times[i] - reveal.times[i - 1];
        if (gap < static_cast<ULONGLONG>(interval) / 4 || gap > static_cast<ULONGLONG>(interval) * 7 / 4)
            return testing::AssertionFailure()
                   << "tiles " << i - 1 << " and " << i << " came " << gap << " ms apart at an interval of " << interval
                   << " ms; " << Describe(reveal);
    }
    return testing::AssertionSuccess();
}

//--- Which picture is shown -----------------------------------------------------

// A few points spread over the screen; enough to tell the test pictures apart.
std::vector<Rgb> Probe(const Capture& shot)
{
    std::vector<Rgb> probe;
    for (int y : {50, 384, 700})
        for (int x : {60, 512, 960})
            probe.push_back(shot.At(x, y));
    return probe;
}

struct Shown {
    std::string name;
    ULONGLONG since;
};

// Samples the screen for `time` and lists the pictures in the order in which
// they appeared, each with the black screen that followed it.
std::vector<Shown> WatchPictures(const std::map<std::string, std::vector<Rgb>>& known, Ms time)
{
    std::vector<Shown> seen;
    const std::vector<Rgb> allBlack(9, black);
    const ULONGLONG end = GetTickCount64() + time.count();
    while (GetTickCount64() < end) {
        const std::vector<Rgb> probe = Probe(Capture::Screen());
        if (probe != allBlack) {
            std::string name = "unknown";
            for (const auto& [n, p] : known)
                if (p == probe) name = n;
            if (seen.empty() || seen.back().name != name) seen.push_back({name, GetTickCount64()});
        } else if (!seen.empty() && seen.back().name != "black") {
            seen.push_back({"black", GetTickCount64()});
        }
        Pause(5ms);
    }
    return seen;
}

// The built-in picture as the saver shows it with no files configured.
std::vector<Rgb> BuiltInProbe(RegistryScope& registry)
{
    WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 60000, .files = {}});
    SaverProcess saver = StartSaver();
    Pause(500ms);
    return Probe(Capture::Screen());
}

std::vector<std::string> Names(const std::vector<Shown>& shown)
{
    std::vector<std::string> names;
    for (const auto& s : shown)
        if (s.name != "black") names.push_back(s.name);
    return names;
}

}  // namespace

// 100 x 100 tiles at the shortest interval: when the last tile is shown the
// screen equals the staged picture pixel for pixel. The square 96 x 96
// picture is fitted to the screen height (8 times) and centred: 768 x 768 at
// (128, 0) with black at both sides; the grid's last column and row reach
// past the screen.
TEST(SaverReveal, TheRevealedScreenEqualsTheStagedPicture)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring picture = folder.File(L"square.bmp");
    WriteBmp(picture, 96, 96, colours);
    WriteSettings(registry, {.tileWidth = 100, .tileHeight = 100, .interval = 1, .pause = 60000, .files = {picture}});

    auto staged = [](int x, int y) {
        if (x < 128 || x >= 128 + 768) return black;
        return colours.At((x - 128) / 8, y / 8, 96, 96);
    };
    SaverProcess saver = StartSaver();
    const Capture shot = WaitForScreen(staged, 15s);
    EXPECT_TRUE(ScreenEquals(shot, staged));
    // It stays: the pause of 60 s has only begun.
    Pause(500ms);
    EXPECT_TRUE(ScreenEquals(Capture::Screen(), staged));
    EXPECT_TRUE(saver.Running());
}

// Another topmost window comes over the finished picture and goes, or the
// system asks the window to repaint a region: the region shows the picture
// again, not black. (Wine keeps a copy of each window's pixels and puts the
// covered part back by itself; a region invalidated from outside is left to
// the window's own painting.)
TEST(SaverReveal, ARegionUncoveredByAnotherWindowShowsTheRevealedTiles)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring picture = folder.File(L"quadrants.bmp");
    WriteBmp(picture, 64, 48, colours);
    WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 60000, .files = {picture}});
    auto staged = [](int x, int y) { return colours.At(x / 16, y / 16, 64, 48); };
    SaverProcess saver = StartSaver();
    ASSERT_TRUE(ScreenEquals(WaitForScreen(staged, 5s), staged));

    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"",
                                 WS_POPUP | WS_BORDER, 400, 300, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    Pause(300ms);
    EXPECT_NE(Capture::Screen().At(450, 350), red) << "the covering window did not show";
    DestroyWindow(cover);
    EXPECT_TRUE(ScreenEquals(WaitForScreen(staged, 2s), staged)) << "after another window went";

    HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
    const RECT region = Rect(300, 200, 400, 300);
    ASSERT_TRUE(RedrawWindow(window, &region, nullptr, RDW_INVALIDATE | RDW_ERASE));
    Pause(300ms);
    EXPECT_TRUE(ScreenEquals(Capture::Screen(), staged)) << "after a repaint of (300,200)-(700,500)";
    EXPECT_TRUE(saver.Running());
}

// Tiles of 256 x 256 at 250 ms: each tile appears once, one per tick, and
// stays; the finished screen is the picture; two runs take different orders.
TEST(SaverReveal, EveryTileAppearsOnceInARandomOrder)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring picture = folder.File(L"quadrants.bmp");
    WriteBmp(picture, 64, 48, colours);  // 16 times: the whole screen
    const int interval = 250;
    WriteSettings(registry,
                  {.tileWidth = 256, .tileHeight = 256, .interval = interval, .pause = 60000, .files = {picture}});
    auto staged = [](int x, int y) { return colours.At(x / 16, y / 16, 64, 48); };
    const Grid grid{256};

    std::vector<std::vector<int>> orders;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        SaverProcess saver = StartSaver();
        const Reveal reveal = WatchReveal(grid, Ms(interval * (grid.count() + 8)));
        std::vector<int> sorted = reveal.order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(grid.count());
        for (int i = 0; i < grid.count(); ++i)
            all[i] = i;
        EXPECT_EQ(sorted, all) << Describe(reveal);
        EXPECT_TRUE(OneNewTilePerTick(reveal, interval));
        EXPECT_TRUE(ScreenEquals(Capture::Screen(), staged));
        orders.push_back(reveal.order);
    }
    EXPECT_NE(orders[0], orders[1]) << "both runs revealed the tiles in the same order";
}

// After the pause the next picture follows, in list order, wrapping; the
// built-in picture takes the turn of a file that does not exist.
TEST(SaverReveal, PicturesFollowInListOrderWithTheBuiltInOneForAMissingFile)
{
    RegistryScope registry;
    TempFolder folder;
    const std::vector<Rgb> builtIn = BuiltInProbe(registry);
    ASSERT_NE(builtIn, std::vector<Rgb>(9, black)) << "the built-in picture did not show";

    const std::wstring a = folder.File(L"a.bmp"), b = folder.File(L"b.BMP"), c = folder.File(L"c.bmp");
    WriteBmp(a, 8, 6, red);
    WriteBmp(b, 8, 6, green);
    WriteBmp(c, 8, 6, blue);
    const DWORD pause = 300;
    WriteSettings(registry, {.tileWidth = 1024,
                             .tileHeight = 768,
                             .interval = 1,
                             .pause = pause,
                             .files = {a, b, folder.File(L"missing.bmp"), c}});
    const std::map<std::string, std::vector<Rgb>> known = {
        {"A", std::vector<Rgb>(9, red)},
        {"B", std::vector<Rgb>(9, green)},
        {"C", std::vector<Rgb>(9, blue)},
        {"built-in", builtIn},
    };
    SaverProcess saver = StartSaver();
    const std::vector<Shown> seen = WatchPictures(known, 3000ms);
    const std::vector<std::string> names = Names(seen);
    ASSERT_GE(names.size(), 6u) << testing::PrintToString(names);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 6),
                testing::ElementsAre("A", "B", "built-in", "C", "A", "B"));
    // Each picture stays for the pause before the screen turns black.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        if (seen[i].name == "black" || seen[i + 1].name != "black") continue;
        EXPECT_GE(seen[i + 1].since - seen[i].since, pause - 20)
            << seen[i].name << " (picture " << i << ") went after " << seen[i + 1].since - seen[i].since << " ms";
    }
}

// Interval 0: the reveal timer never fires, the screen stays black. Pause 0:
// the pause timer never fires, the first picture stays.
TEST(SaverReveal, IntervalZeroRevealsNothingAndPauseZeroKeepsTheFirstPicture)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring a = folder.File(L"a.bmp"), b = folder.File(L"b.bmp");
    WriteBmp(a, 8, 6, red);
    WriteBmp(b, 8, 6, green);
    {
        SCOPED_TRACE("Interval 0");
        WriteSettings(registry, {.tileWidth = 100, .tileHeight = 100, .interval = 0, .pause = 1, .files = {a, b}});
        SaverProcess saver = StartSaver();
        Pause(1500ms);
        EXPECT_TRUE(AreaHasColour(Capture::Screen(), Rect(0, 0, 1024, 768), black));
    }
    {
        SCOPED_TRACE("Pause 0");
        WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 0, .files = {a, b}});
        SaverProcess saver = StartSaver();
        const std::vector<Shown> seen = WatchPictures({{"A", std::vector<Rgb>(9, red)}}, 1500ms);
        EXPECT_THAT(Names(seen), testing::ElementsAre("A")) << "pictures seen, black frames left out";
        EXPECT_TRUE(AreaHasColour(Capture::Screen(), Rect(0, 0, 1024, 768), red));
    }
}

// Files that cannot be shown, each between two good pictures: one error box
// for it in the whole run, however many of its turns come (also while the
// box is open); each of its turns shows the built-in picture and the cycle
// goes on in list order.
TEST(SaverReveal, ABrokenPictureIsReportedOnceAndTheBuiltInOneTakesEachOfItsTurns)
{
    RegistryScope registry;
    TempFolder folder;
    const std::vector<Rgb> builtIn = BuiltInProbe(registry);

    const std::wstring a = folder.File(L"a.bmp"), c = folder.File(L"c.bmp");
    WriteBmp(a, 8, 6, red);
    WriteBmp(c, 8, 6, blue);
    auto write = [&](const std::wstring& name, const std::string& bytes) {
        return folder.Write(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    // The built-in picture's file, damaged in several ways.
    std::string jpeg;
    {
        HANDLE file = CreateFileW((L"" RESOURCE_DIR L"/velanto.jpg"), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        jpeg.resize(GetFileSize(file, nullptr));
        DWORD read = 0;
        ReadFile(file, jpeg.data(), static_cast<DWORD>(jpeg.size()), &read, nullptr);
        CloseHandle(file);
    }
    std::string twelveBit = jpeg;
    twelveBit[twelveBit.find("\xFF\xC0") + 4] = 12;
    std::string noise(5000, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::wstring folderEntry = folder.File(L"folder.jpg");
    CreateDirectoryW(folderEntry.c_str(), nullptr);

    struct Row {
        const char* label;
        std::wstring path;
        std::string text;
    };
    const Row rows[] = {
        {"truncated JPEG", write(L"truncated.jpg", jpeg.substr(0, jpeg.size() / 2)), ""},
        {"PNG named .jpg", write(L"png.jpg", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)), ""},
        {"12-bit JPEG", write(L"twelve.jpg", twelveBit), ""},
        {"broken BMP header", write(L"broken.bmp", "BM this is no bitmap"), "Bitmap ist ung\xC3\xBCltig."},
        {"a folder", folderEntry, ""},
        {"zero bytes", write(L"empty.jpg", ""), ""},
        {"random bytes", write(L"noise.jpg", noise), ""},
        {"unknown extension", write(L"picture.gif", "GIF89a"), "Unbekannte Bilddateierweiterung (.gif)"},
    };
    const std::map<std::string, std::vector<Rgb>> known = {
        {"A", std::vector<Rgb>(9, red)}, {"C", std::vector<Rgb>(9, blue)}, {"built-in", builtIn}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteSettings(registry,
                      {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 400, .files = {a, row.path, c}});
        SaverProcess saver = StartSaver();
        MessageBoxWindow box = saver.WaitForMessageBox(L"Velanto-Saver", 5s);
        const std::string text = Narrow(box.Text());
        printf("%s: %s\n", row.label, text.c_str());
        EXPECT_FALSE(text.empty());
        if (!row.text.empty()) {
            EXPECT_EQ(text, row.text);
        }
        Pause(1000ms);  // the cycle goes on under the box, past further turns of the broken file
        box.PressOk();
        Pause(300ms);  // the region of the box is painted again
        const std::vector<std::string> names = Names(WatchPictures(known, 3000ms));
        EXPECT_GE(names.size(), 5u) << testing::PrintToString(names);
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            static const std::map<std::string, std::string> next = {{"A", "built-in"}, {"built-in", "C"}, {"C", "A"}};
            EXPECT_TRUE(next.count(names[i]) && next.at(names[i]) == names[i + 1]) << testing::PrintToString(names);
        }
        int boxes = 0;
        for (const auto& w : saver.WindowsCreated())
            if (w.className == L"#32770") ++boxes;
        EXPECT_EQ(boxes, 1);
        EXPECT_TRUE(saver.Running());
    }
}

// A picture that fails and is mended while the saver runs: its next turn shows it.
TEST(SaverReveal, APictureMendedWhileTheSaverRunsIsShownAtItsNextTurn)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring a = folder.File(L"a.bmp"), b = folder.File(L"b.bmp");
    WriteBmp(a, 8, 6, red);
    const std::string broken = "BM this is no bitmap";
    folder.Write(L"b.bmp", std::vector<std::uint8_t>(broken.begin(), broken.end()));
    WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 200, .files = {a, b}});
    SaverProcess saver = StartSaver();
    MessageBoxWindow box = saver.WaitForMessageBox(L"Velanto-Saver", 5s);
    EXPECT_EQ(Narrow(box.Text()), "Bitmap ist ung\xC3\xBCltig.");
    WriteBmp(b, 8, 6, green);
    box.PressOk();
    Pause(300ms);  // the region of the box is painted again
    const std::vector<std::string> names =
        Names(WatchPictures({{"A", std::vector<Rgb>(9, red)}, {"B", std::vector<Rgb>(9, green)}}, 2000ms));
    EXPECT_THAT(names, Contains("B")) << testing::PrintToString(names);
    EXPECT_THAT(names, Contains("A"));
}
