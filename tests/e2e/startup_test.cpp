// Starting the saver: its window, the instance check, where the first
// picture lands on the screen, and bad settings or pictures that it survives.

#include "imaging/jpeg_decoder.h"
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <gmock/gmock.h>

using namespace e2e;
using testing::IsEmpty;

namespace {

constexpr Rgb black{0, 0, 0};

// Every integer setting, so that reading them succeeds.
void StoreSettings(RegistryScope& registry, DWORD tileWidth, DWORD tileHeight, DWORD interval, DWORD pause,
                   const std::vector<std::wstring>& pictures = {})
{
    registry.SetDword(L"ImageCount", static_cast<DWORD>(pictures.size()));
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", tileWidth);
    registry.SetDword(L"TileHeight", tileHeight);
    registry.SetDword(L"Interval", interval);
    registry.SetDword(L"Pause", pause);
    for (size_t k = 0; k < pictures.size(); ++k)
        registry.SetString(L"Image" + std::to_wstring(k), pictures[k]);
}

// Puts the mouse somewhere (Wine has taken the move when this returns), so
// that no movement from before reaches the saver about to start.
void RestMouse()
{
    MoveMouseTo(300, 300);
}

// Ends the saver as a user would and expects the regular end.
void EndByMouse(SaverProcess& saver)
{
    POINT at = CursorPos();
    MoveMouseTo(at.x > 500 ? at.x - 50 : at.x + 50, at.y);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// Waits until the whole picture has been revealed in one tile: the screen
// is no longer black and looks the same twice in a row.
Capture RevealedScreen(SaverProcess& saver)
{
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);
    Capture shot = Capture::Screen();
    WaitFor("the picture revealed", [&] {
        Capture now = Capture::Screen();
        const bool shown = now.At(512, 384) != black || now.At(900, 700) != black;
        const bool settled = shown && AreasMatch(now, shot, Rect(0, 0, now.Width(), now.Height()));
        shot = std::move(now);
        return settled;
    });
    return shot;
}

}  // namespace

TEST(Startup, BlackTopmostWindowOverTheWholeScreenWithoutPointer)
{
    RegistryScope registry;
    StoreSettings(registry, 32, 32, 0, 1500);  // interval 0: nothing is ever revealed
    RestMouse();
    SaverProcess saver(L"/s");
    HWND window = saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);

    WindowInfo info = DescribeWindow(window);
    EXPECT_EQ(info.rect.left, 0);
    EXPECT_EQ(info.rect.top, 0);
    EXPECT_EQ(info.rect.right, ScreenSize().cx);
    EXPECT_EQ(info.rect.bottom, ScreenSize().cy);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);

    MoveMouseTo(305, 305);  // within the threshold: the saver stays
    ExpectNothingFor(300ms, "the saver's end after a move of 5 pixels", [&] { return !saver.Running(); });
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    ASSERT_TRUE(GetCursorInfo(&cursor));
    EXPECT_EQ(cursor.hCursor, nullptr) << "flags " << cursor.flags;

    Capture shot = Capture::Screen();
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 0, shot.Width(), shot.Height()), black));
    EXPECT_TRUE(saver.Running());
    EndByMouse(saver);
}

TEST(Startup, ASecondStartBringsTheRunningOneForwardAndEnds)
{
    RegistryScope registry;
    StoreSettings(registry, 32, 32, 0, 1500);
    RestMouse();
    SaverProcess first(L"/s");
    HWND window = first.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);

    // Something else comes to the front meanwhile.
    HWND other = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    WaitFor("the other window in front", [&] {
        SetForegroundWindow(other);
        return GetForegroundWindow() == other;
    });

    for (const wchar_t* arguments : {L"/s", L"/c", L"/p 123", L"/l:123"}) {
        SCOPED_TRACE(Narrow(arguments));
        SaverProcess second(arguments);
        EXPECT_EQ(second.WaitExit(kPatience), 0u);
        EXPECT_THAT(second.WindowsShown(), IsEmpty());
    }
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, kPatience))
        << "the foreground window is " << testing::PrintToString(DescribeWindow(GetForegroundWindow()));
    DestroyWindow(other);
    EXPECT_TRUE(first.Running());
    EndByMouse(first);
}

TEST(Startup, TheBuiltInPictureFillsAFourToThreeScreen)
{
    RegistryScope registry;
    StoreSettings(registry, 1024, 768, 1, 600000);
    RestMouse();
    SaverProcess saver(L"/s");
    Capture shot = RevealedScreen(saver);

    std::vector<std::uint8_t> jpeg = test_support::ReadFileBytes(RESOURCE_DIR "/velanto.jpg");
    ASSERT_FALSE(jpeg.empty());
    imaging::PixelBuffer expected(shot.Width(), shot.Height());
    imaging::DrawJpegStretched(jpeg.data(), jpeg.size(), expected.View(), {0, 0, shot.Width(), shot.Height()});
    int differing = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            std::uint32_t want = expected.View().Row(y)[x];
            Rgb got = shot.At(x, y);
            if (got != Rgb{std::uint8_t(want >> 16), std::uint8_t(want >> 8), std::uint8_t(want)} && differing++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << ToString(got);
        }
    }
    EXPECT_EQ(differing, 0);
    EndByMouse(saver);
}

TEST(Startup, PicturesAreFittedAndCentred)
{
    TempFolder folder;
    const Rgb red{200, 0, 0}, green{0, 180, 0}, blue{0, 0, 220}, white{255, 255, 255};
    // Square: fitted to the screen height, 768 x 768 at x = 128, black beside it.
    std::wstring square = folder.File(L"square.bmp");
    WriteBmp(square, 500, 500, Quadrants{red, green, blue, white});
    // Portrait 600 x 800: fitted to the screen width, 1024 x 1365 at y = -298.
    // Rows 0-199 red, 200-599 green, 600-799 blue in the picture land on the
    // screen rows 0-42, 43-725 and 726-767.
    std::wstring portrait = folder.File(L"portrait.bmp");
    WriteBmp(portrait, 600, 800, [&](int, int y) { return y < 200 ? red : y < 600 ? green : blue; });

    struct Row {
        const char* label;
        std::wstring path;
        std::vector<std::pair<RECT, Rgb>> areas;
    };
    const Row rows[] = {
        {"500 x 500",
         square,
         {{Rect(0, 0, 128, 768), black},
          {Rect(128, 0, 384, 384), red},
          {Rect(512, 0, 384, 384), green},
          {Rect(128, 384, 384, 384), blue},
          {Rect(512, 384, 384, 384), white},
          {Rect(896, 0, 128, 768), black}}},
        {"600 x 800",
         portrait,
         {{Rect(0, 0, 1024, 43), red}, {Rect(0, 43, 1024, 683), green}, {Rect(0, 726, 1024, 42), blue}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryScope registry;
        StoreSettings(registry, 1024, 768, 1, 600000, {row.path});
        RestMouse();
        SaverProcess saver(L"/s");
        Capture shot = RevealedScreen(saver);
        for (const auto& [area, colour] : row.areas)
            EXPECT_TRUE(AreaHasColour(shot, area, colour));
        EndByMouse(saver);
    }
}

TEST(Startup, ABadSettingIsReportedAndTheSaverRuns)
{
    RegistryScope registry;
    StoreSettings(registry, 1024, 768, 1, 600000);
    registry.SetString(L"TileWidth", L"1000");  // text where a number belongs, too long for one
    RestMouse();
    SaverProcess saver(L"/s");
    MessageBoxWindow box = saver.WaitForMessageBox(L"Velanto-Saver", kPatience);
    EXPECT_EQ(Narrow(box.Text()), Narrow(L"Konnte Daten f\u00fcr 'TileWidth' nicht holen."));
    box.PressOk(kPatience);
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);
    EXPECT_TRUE(saver.Running());
    EndByMouse(saver);
}
