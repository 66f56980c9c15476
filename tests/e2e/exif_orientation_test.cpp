// Photos stand as their camera says: a JPEG's EXIF orientation turns the
// picture upright before it is fitted, in the saver and in the settings
// dialog's preview. The stored picture has four coloured quadrants, so each
// orientation puts a different colour in each corner of what is shown.

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace e2e;
using e2e::settings::SettingsDialog;

namespace {

constexpr Rgb red{220, 30, 30}, green{30, 200, 60}, blue{40, 60, 230}, yellow{240, 220, 40};
constexpr Quadrants stored{red, green, blue, yellow};

// A baseline JPEG of the quadrant picture, 4:4:4 at high quality so that the
// flat quadrants keep their colours; `orientation` 0 writes no EXIF segment.
// The EXIF segment (big-endian) comes first, as cameras write it.
void WriteQuadrantJpeg(const std::wstring& path, int width, int height, std::uint16_t orientation)
{
    const test_support::Bytes plain =
        test_support::EncodeJpeg(width, height, test_support::JpegInput::rgb,
                                 {.quality = 95, .lumaH = 1, .lumaV = 1, .jfif = false}, [&](int y, std::uint8_t* row) {
                                     for (int x = 0; x < width; ++x) {
                                         const Rgb c = stored.At(x, y, width, height);
                                         row[x * 3] = c.r;
                                         row[x * 3 + 1] = c.g;
                                         row[x * 3 + 2] = c.b;
                                     }
                                 });
    test_support::WriteFileBytes(
        path,
        orientation == 0 ? plain : test_support::WithExif(plain, test_support::OrientationTiff(orientation, true)));
}

// Each orientation with the colours the upright picture has in its four
// quadrants; 0 (no tag) and 9 (out of range) leave the picture as stored.
struct Row {
    std::uint16_t orientation;
    Quadrants upright;
};
const Row kRows[] = {
    {0, {red, green, blue, yellow}}, {1, {red, green, blue, yellow}},  // as stored
    {2, {green, red, yellow, blue}},                                   // mirrored left to right
    {3, {yellow, blue, green, red}},                                   // turned half round
    {4, {blue, yellow, red, green}},                                   // mirrored top to bottom
    {5, {red, blue, green, yellow}},                                   // transposed
    {6, {blue, red, yellow, green}},                                   // turned a quarter clockwise
    {7, {yellow, green, blue, red}},                                   // transverse
    {8, {green, yellow, red, blue}},                                   // turned a quarter anticlockwise
    {9, {red, green, blue, yellow}},
};

bool Turned(std::uint16_t orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The four quadrants of `area` (capture coordinates, cut to the capture)
// show `upright`, a few pixels along the borders between them left out.
void ExpectQuadrants(const Capture& shot, RECT area, POINT centre, const Quadrants& upright)
{
    constexpr int border = 6, tolerance = 12;
    auto cut = [&](RECT r) {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, shot.Width());
        r.bottom = std::min<LONG>(r.bottom, shot.Height());
        return r;
    };
    EXPECT_TRUE(AreaHasColour(shot, cut({area.left, area.top, centre.x - border, centre.y - border}), upright.topLeft,
                              tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({centre.x + border, area.top, area.right, centre.y - border}), upright.topRight,
                              tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({area.left, centre.y + border, centre.x - border, area.bottom}),
                              upright.bottomLeft, tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({centre.x + border, centre.y + border, area.right, area.bottom}),
                              upright.bottomRight, tolerance));
}

SaverProcess StartSaver()
{
    MoveMouseTo(500, 400);
    SaverProcess saver(L"/s");
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience);
    return saver;
}

void StoreOnePicture(RegistryScope& registry, const std::wstring& path)
{
    registry.SetDword(L"ImageCount", 1);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 1024);
    registry.SetDword(L"TileHeight", 768);
    registry.SetDword(L"Interval", 1);
    registry.SetDword(L"Pause", 60000);
    registry.SetString(L"Image0", path);
}

// The saver has revealed its one tile: two corners of the screen are no
// longer black, and the screen looks the same twice in a row.
Capture WaitForPicture()
{
    Capture shot = Capture::Screen();
    WaitFor("the picture revealed", [&] {
        Capture now = Capture::Screen();
        const bool shown = now.At(4, 4) != Rgb{} && now.At(1019, 763) != Rgb{};
        const bool settled = shown && AreasMatch(now, shot, Rect(0, 0, now.Width(), now.Height()));
        shot = std::move(now);
        return settled;
    });
    return shot;
}

// Whether the middle of each quadrant of `area` (as ExpectQuadrants reads
// it) shows its colour already: the preview has been drawn.
bool ShowsQuadrants(const Capture& shot, RECT area, POINT centre, const Quadrants& upright)
{
    auto shows = [&](int x, int y, Rgb want) {
        x = std::clamp(x, 0, shot.Width() - 1);
        y = std::clamp(y, 0, shot.Height() - 1);
        const Rgb got = shot.At(x, y);
        return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12;
    };
    const LONG top = std::max<LONG>(area.top, 0), bottom = std::min<LONG>(area.bottom, shot.Height());
    return shows((area.left + centre.x) / 2, (top + centre.y) / 2, upright.topLeft) &&
           shows((centre.x + area.right) / 2, (top + centre.y) / 2, upright.topRight) &&
           shows((area.left + centre.x) / 2, (centre.y + bottom) / 2, upright.bottomLeft) &&
           shows((centre.x + area.right) / 2, (centre.y + bottom) / 2, upright.bottomRight);
}

}  // namespace

// A 64 x 48 picture stands as the orientation says. Upright it is 4:3 and
// fills the 1024 x 768 screen, or 3:4 and is fitted to the screen's width,
// 1024 x 1365 from y = -298; either way its quadrants meet at (512, 384).
TEST(ExifOrientation, TheSaverShowsThePictureUpright)
{
    if (ScreenSize().cx != 1024 || ScreenSize().cy != 768) GTEST_SKIP() << "the places are those of 1024 x 768";
    TempFolder folder;
    for (const Row& row : kRows) {
        SCOPED_TRACE("orientation " + std::to_string(row.orientation));
        RegistryScope registry;
        const std::wstring path = folder.File(L"photo" + std::to_wstring(row.orientation) + L".jpg");
        WriteQuadrantJpeg(path, 64, 48, row.orientation);
        StoreOnePicture(registry, path);
        SaverProcess saver = StartSaver();
        ExpectQuadrants(WaitForPicture(), {0, 0, 1024, 768}, {512, 384}, row.upright);
        PressKey(VK_SPACE);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    }
}

// A phone's portrait photo, stored 4000 x 3000 lying on its side with
// orientation 6, stands upright: 3000 x 4000, fitted to the screen's width.
TEST(ExifOrientation, APhonesPortraitPhotoStandsUpright)
{
    if (ScreenSize().cx != 1024 || ScreenSize().cy != 768) GTEST_SKIP() << "the places are those of 1024 x 768";
    TempFolder folder;
    RegistryScope registry;
    const std::wstring path = folder.File(L"IMG_0001.JPG");
    WriteQuadrantJpeg(path, 4000, 3000, 6);
    StoreOnePicture(registry, path);
    SaverProcess saver = StartSaver();
    const Capture shot = WaitForPicture();
    shot.SaveArtifact("portrait");
    ExpectQuadrants(shot, {0, 0, 1024, 768}, {512, 384}, kRows[6].upright);
    PressKey(VK_SPACE);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// The settings dialog's preview (265 x 161 at 96 dpi) draws the upright
// picture with its longer side 255 pixels: 255 x 191 at (5, -15) or
// 191 x 255 at (37, -47); the quadrants meet at (132, 80) either way.
TEST(ExifOrientation, TheSettingsPreviewShowsThePictureUpright)
{
    TempFolder folder;
    // The dialog lists at most five pictures: the rows in two rounds.
    for (size_t first = 0; first < std::size(kRows); first += 5) {
        RegistryScope registry;
        const size_t count = std::min<size_t>(5, std::size(kRows) - first);
        registry.SetDword(L"ImageCount", static_cast<DWORD>(count));
        registry.SetDword(L"PlayOrder", 0);
        registry.SetDword(L"TileWidth", 32);
        registry.SetDword(L"TileHeight", 32);
        registry.SetDword(L"Interval", 100);
        registry.SetDword(L"Pause", 1000);
        for (size_t i = 0; i < count; ++i) {
            const Row& row = kRows[first + i];
            const std::wstring path = folder.File(L"photo" + std::to_wstring(row.orientation) + L".jpg");
            WriteQuadrantJpeg(path, 64, 48, row.orientation);
            registry.SetString(L"Image" + std::to_wstring(i), path);
        }
        SettingsDialog dialog;
        if (GetDpiForWindow(dialog.form) != 96) GTEST_SKIP() << "the rectangles are those of 96 dpi";
        for (size_t i = 0; i < count; ++i) {
            const Row& row = kRows[first + i];
            SCOPED_TRACE("orientation " + std::to_string(row.orientation));
            dialog.Select(static_cast<int>(i));
            const RECT drawn = Turned(row.orientation) ? RECT{37, -47, 228, 208} : RECT{5, -15, 260, 176};
            Capture shot = Capture::Window(dialog.Preview());
            WaitUntil(
                [&] {
                    shot = Capture::Window(dialog.Preview());
                    return ShowsQuadrants(shot, drawn, {132, 80}, row.upright);
                },
                kPatience);
            ASSERT_EQ(shot.Width(), 265);
            ASSERT_EQ(shot.Height(), 161);
            ExpectQuadrants(shot, drawn, {132, 80}, row.upright);
            if (row.orientation == 6) shot.SaveArtifact("preview-orientation-6");
        }
    }
}
