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
// first, in the X server, which Wine and X then agree on: Wine takes the X
// pointer's position when the window appears, and a difference of more
// than 10 pixels from Wine's own would count as a movement.
SaverProcess StartSaver(const Where& where = Where::current())
{
    MoveMouseTo(500, 400, where);
    SaverProcess saver(L"/s", where);
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience, where);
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
    ULONGLONG dark = 0;               // when the last look that saw no tile began
    std::vector<std::string> faults;  // tiles turning black again
};

// Samples the screen while a picture without black parts is revealed and
// records the order in which the tiles appear, until all have appeared.
Reveal WatchReveal(const Grid& grid, int interval, const Where& where = Where::current())
{
    Reveal reveal;
    std::vector<bool> shown(grid.count(), false);
    WaitFor(
        "every tile revealed",
        [&] {
            const ULONGLONG before = GetTickCount64();
            const Capture shot = Capture::Screen();
            const ULONGLONG now = GetTickCount64();
            if (reveal.order.empty()) reveal.dark = before;
            for (int i = 0; i < grid.count(); ++i) {
                const POINT p = grid.Centre(i);
                const bool lit = shot.At(p.x, p.y) != black;
                if (lit && !shown[i]) {
                    reveal.order.push_back(i);
                    reveal.times.push_back(now);
                }
                if (!lit && shown[i]) reveal.faults.push_back("tile " + std::to_string(i) + " turned black again");
                shown[i] = shown[i] || lit;
            }
            return std::count(shown.begin(), shown.end(), true) == grid.count();
        },
        kPatience + Ms(grid.count() * interval), [&] { return std::to_string(reveal.order.size()) + " tiles"; }, where);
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

// One tile per tick, counted: each tile appears once and stays, so the
// reveal of n tiles takes n ticks, at most one in each interval; more than
// one tile in a tick would make it take fewer, which no busy machine can do
// (it only makes ticks come later, and then no closer than the next
// interval). So more than n - 2 intervals pass between the last look that
// saw no tile and the first that saw them all. That no tick passes without
// a new tile is counted natively (SlideshowTest, one tile per tick).
testing::AssertionResult OneNewTilePerTick(const Reveal& reveal, int count, int interval)
{
    if (!reveal.faults.empty()) return testing::AssertionFailure() << reveal.faults.front() << "; " << Describe(reveal);
    if (static_cast<int>(reveal.order.size()) != count)
        return testing::AssertionFailure() << reveal.order.size() << " tiles of " << count << "; " << Describe(reveal);
    const ULONGLONG took = reveal.times.back() - reveal.dark;
    if (took < static_cast<ULONGLONG>((count - 2) * interval))
        return testing::AssertionFailure() << "the " << count << " tiles came within " << took
                                           << " ms at an interval of " << interval << " ms; " << Describe(reveal);
    return testing::AssertionSuccess();
}

//--- Which picture is shown -----------------------------------------------------

// Nine points across the middle row of the screen, seen at one look: one
// row copied, so that a look costs little and a busy machine still looks
// more often than the pictures change. Enough to tell the test pictures
// apart.
std::vector<Rgb> Look()
{
    const Capture row = Capture::Area(Rect(0, 384, 1024, 1));
    std::vector<Rgb> probe;
    for (int x = 60; x < 1024; x += 112)
        probe.push_back(row.At(x, 0));
    return probe;
}

struct Shown {
    std::string name;
    ULONGLONG since;   // the first look that saw it ended
    ULONGLONG before;  // the last look that did not see it began: it came after
};

std::vector<std::string> Names(const std::vector<Shown>& shown);

// Samples the screen and lists the pictures in the order in which they
// appeared, each with the black screen that followed it, until `pictures`
// pictures have been seen (or kPatience has passed, for the assertions to
// tell).
std::vector<Shown> WatchPictures(const std::map<std::string, std::vector<Rgb>>& known, size_t pictures)
{
    std::vector<Shown> seen;
    const std::vector<Rgb> allBlack(9, black);
    ULONGLONG previousLook = GetTickCount64();
    WaitUntil(
        [&] {
            const ULONGLONG look = GetTickCount64();
            const std::vector<Rgb> probe = Look();
            if (probe != allBlack) {
                std::string name = "unknown";
                for (const auto& [n, p] : known)
                    if (p == probe) name = n;
                if (seen.empty() || seen.back().name != name) seen.push_back({name, GetTickCount64(), previousLook});
            } else if (!seen.empty() && seen.back().name != "black") {
                seen.push_back({"black", GetTickCount64(), previousLook});
            }
            previousLook = look;
            return Names(seen).size() >= pictures;
        },
        kPatience);
    return seen;
}

// Waits until the screen shows black or one of the known pictures whole:
// the place of a box that has gone is painted again.
void WaitForAKnownScreen(const std::map<std::string, std::vector<Rgb>>& known, const Where& where = Where::current())
{
    std::vector<Rgb> probe;
    WaitFor(
        "black or a known picture on the whole screen",
        [&] {
            probe = Look();
            if (probe == std::vector<Rgb>(9, black)) return true;
            for (const auto& [n, p] : known)
                if (p == probe) return true;
            return false;
        },
        kPatience, [&] { return testing::PrintToString(probe); }, where);
}

// The built-in picture as the saver shows it with no files configured.
std::vector<Rgb> BuiltInProbe(RegistryScope& registry)
{
    WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 60000, .files = {}});
    SaverProcess saver = StartSaver();
    std::vector<Rgb> probe;
    WaitFor("the built-in picture", [&] {
        probe = Look();
        return probe != std::vector<Rgb>(9, black);
    });
    return probe;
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
    const Capture shot = WaitForScreen(staged, kPatience);
    EXPECT_TRUE(ScreenEquals(shot, staged));
    // It stays: the pause of 60 s has only begun.
    ExpectNothingFor(500ms, "a change of the finished screen",
                     [&] { return !ScreenEquals(Capture::Screen(), staged); });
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
    ASSERT_TRUE(ScreenEquals(WaitForScreen(staged, kPatience), staged));

    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"",
                                 WS_POPUP | WS_BORDER, 400, 300, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    EXPECT_TRUE(WaitUntil([] { return Capture::Screen().At(450, 350) != red; }, kPatience))
        << "the covering window did not show";
    DestroyWindow(cover);
    EXPECT_TRUE(ScreenEquals(WaitForScreen(staged, kPatience), staged)) << "after another window went";

    HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
    const RECT region = Rect(300, 200, 400, 300);
    ASSERT_TRUE(RedrawWindow(window, &region, nullptr, RDW_INVALIDATE | RDW_ERASE));
    EXPECT_TRUE(ScreenEquals(WaitForScreen(staged, kPatience), staged)) << "after a repaint of (300,200)-(700,500)";
    EXPECT_TRUE(saver.Running());
}

// Tiles of 256 x 256 at 250 ms: each tile appears once, one per tick, and
// stays; the finished screen is the picture; two runs take different orders.
// The steps are counted, not timed (OneNewTilePerTick); the tick gaps are
// measured by bench/wine/saver_bench.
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
        const Reveal reveal = WatchReveal(grid, interval);
        std::vector<int> sorted = reveal.order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(grid.count());
        for (int i = 0; i < grid.count(); ++i)
            all[i] = i;
        EXPECT_EQ(sorted, all) << Describe(reveal);
        EXPECT_TRUE(OneNewTilePerTick(reveal, grid.count(), interval));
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
    const DWORD pause = 600;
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
    const std::vector<Shown> seen = WatchPictures(known, 6);
    const std::vector<std::string> names = Names(seen);
    ASSERT_GE(names.size(), 6u) << testing::PrintToString(names);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 6),
                testing::ElementsAre("A", "B", "built-in", "C", "A", "B"));
    // Each picture stays for the pause before the screen turns black. What
    // the looks tell is at most how long it stood (from the last look
    // without it to the first with black), which a busy machine can only
    // lengthen: without the pause it would be the time of a few looks.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        if (seen[i].name == "black" || seen[i + 1].name != "black") continue;
        const ULONGLONG atMost = seen[i + 1].since - seen[i].before;
        EXPECT_GE(atMost, pause - 20) << seen[i].name << " (picture " << i << ") went within " << atMost << " ms";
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
        ExpectNothingFor(1500ms, "a tile", [] { return Look() != std::vector<Rgb>(9, black); });
        EXPECT_TRUE(AreaHasColour(Capture::Screen(), Rect(0, 0, 1024, 768), black));
    }
    {
        SCOPED_TRACE("Pause 0");
        WriteSettings(registry, {.tileWidth = 1024, .tileHeight = 768, .interval = 1, .pause = 0, .files = {a, b}});
        SaverProcess saver = StartSaver();
        const std::vector<Shown> seen = WatchPictures({{"A", std::vector<Rgb>(9, red)}}, 1);
        EXPECT_THAT(Names(seen), testing::ElementsAre("A"));
        ExpectNothingFor(1500ms, "anything but the first picture", [] { return Look() != std::vector<Rgb>(9, red); });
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
        MessageBoxWindow box = saver.WaitForMessageBox(L"Velanto-Saver", kPatience);
        const std::string text = Narrow(box.Text());
        printf("%s: %s\n", row.label, text.c_str());
        EXPECT_FALSE(text.empty());
        if (!row.text.empty()) {
            EXPECT_EQ(text, row.text);
        }
        // The cycle goes on under the box, past a further turn of the broken
        // file: A comes round again and goes (its corner is beside the box;
        // the box came at the broken file's turn, after A's).
        bool seenA = false, showingA = false;
        WaitFor(
            "A shown again under the box, and gone",
            [&] {
                showingA = Capture::Area(Rect(60, 50, 1, 1)).At(0, 0) == red;
                seenA = seenA || showingA;
                return seenA && !showingA;
            },
            kPatience, [&] { return seenA ? "A shown" : "A not shown"; });
        box.PressOk(kPatience);
        WaitForAKnownScreen(known);
        const std::vector<std::string> names = Names(WatchPictures(known, 5));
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
    MessageBoxWindow box = saver.WaitForMessageBox(L"Velanto-Saver", kPatience);
    EXPECT_EQ(Narrow(box.Text()), "Bitmap ist ung\xC3\xBCltig.");
    WriteBmp(b, 8, 6, green);
    box.PressOk(kPatience);
    const std::map<std::string, std::vector<Rgb>> known = {{"A", std::vector<Rgb>(9, red)},
                                                           {"B", std::vector<Rgb>(9, green)}};
    WaitForAKnownScreen(known);
    // B's next turn comes within two changes of picture.
    const std::vector<std::string> names = Names(WatchPictures(known, 3));
    EXPECT_THAT(names, Contains("B")) << testing::PrintToString(names);
    EXPECT_THAT(names, Contains("A"));
}
