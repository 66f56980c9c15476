// Photos stand as their camera says: a JPEG's EXIF orientation turns the
// picture upright before it is fitted, in the saver and in the settings
// dialog's preview. The stored picture has four coloured quadrants, so each
// orientation puts a different colour in each corner of what is shown.

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <cstdio>
#include <vector>

#include <jpeglib.h>

using namespace e2e;
using e2e::settings::SettingsDialog;

namespace {

constexpr Rgb red{220, 30, 30}, green{30, 200, 60}, blue{40, 60, 230}, yellow{240, 220, 40};
constexpr Quadrants stored{red, green, blue, yellow};

// An EXIF segment (after its "Exif\0\0" name) in Motorola byte order whose
// first IFD holds one Orientation entry.
std::vector<JOCTET> ExifOrientation(std::uint16_t value)
{
    const std::uint8_t hi = static_cast<std::uint8_t>(value >> 8), lo = static_cast<std::uint8_t>(value);
    return {'E', 'x', 'i', 'f', 0, 0,
            'M', 'M', 0, 42, 0, 0, 0, 8,            // TIFF header, IFD0 at 8
            0, 1,                                   // one entry
            0x01, 0x12, 0, 3, 0, 0, 0, 1, hi, lo, 0, 0,  // Orientation, SHORT, 1, value
            0, 0, 0, 0};                            // no next IFD
}

// A baseline JPEG of the quadrant picture, 4:4:4 at high quality so that the
// flat quadrants keep their colours; `orientation` 0 writes no EXIF segment.
void WriteQuadrantJpeg(const std::wstring& path, int width, int height, std::uint16_t orientation)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    for (int c = 0; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.write_JFIF_header = FALSE;  // EXIF comes first, as cameras write it
    jpeg_start_compress(&info, TRUE);
    if (orientation != 0) {
        const std::vector<JOCTET> exif = ExifOrientation(orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = stored.At(x, y, width, height);
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    fclose(file);
}

// Each orientation with the colours the upright picture has in its four
// quadrants; 0 (no tag) and 9 (out of range) leave the picture as stored.
struct Row {
    std::uint16_t orientation;
    Quadrants upright;
};
const Row kRows[] = {
    {0, {red, green, blue, yellow}},
    {1, {red, green, blue, yellow}},  // as stored
    {2, {green, red, yellow, blue}},  // mirrored left to right
    {3, {yellow, blue, green, red}},  // turned half round
    {4, {blue, yellow, red, green}},  // mirrored top to bottom
    {5, {red, blue, green, yellow}},  // transposed
    {6, {blue, red, yellow, green}},  // turned a quarter clockwise
    {7, {yellow, green, blue, red}},  // transverse
    {8, {green, yellow, red, blue}},  // turned a quarter anticlockwise
    {9, {red, green, blue, yellow}},
};

bool Turned(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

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
    EXPECT_TRUE(AreaHasColour(shot, cut({area.left, area.top, centre.x - border, centre.y - border}),
                              upright.topLeft, tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({centre.x + border, area.top, area.right, centre.y - border}),
                              upright.topRight, tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({area.left, centre.y + border, centre.x - border, area.bottom}),
                              upright.bottomLeft, tolerance));
    EXPECT_TRUE(AreaHasColour(shot, cut({centre.x + border, centre.y + border, area.right, area.bottom}),
                              upright.bottomRight, tolerance));
}

SaverProcess StartSaver()
{
    MoveMouseTo(500, 400);
    SetCursorPos(500, 400);
    SaverProcess saver(L"/s");
    saver.WaitForWindow(ByClass(L"TForm1").Visible(), 5s);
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

// The saver has revealed its one tile: the corner and the middle of the
// screen are no longer black.
void WaitForPicture()
{
    WaitUntil([] {
        const Capture shot = Capture::Screen();
        return shot.At(4, 4) != Rgb{} && shot.At(1019, 763) != Rgb{};
    }, 10s);
    Pause(200ms);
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
        WaitForPicture();
        ExpectQuadrants(Capture::Screen(), {0, 0, 1024, 768}, {512, 384}, row.upright);
        PressKey(VK_SPACE);
        EXPECT_EQ(saver.WaitExit(5s), 0u);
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
    WaitForPicture();
    const Capture shot = Capture::Screen();
    shot.SaveArtifact("portrait");
    ExpectQuadrants(shot, {0, 0, 1024, 768}, {512, 384}, kRows[6].upright);
    PressKey(VK_SPACE);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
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
            Pause(200ms);
            const Capture shot = Capture::Window(dialog.Preview());
            ASSERT_EQ(shot.Width(), 265);
            ASSERT_EQ(shot.Height(), 161);
            const RECT drawn = Turned(row.orientation) ? RECT{37, -47, 228, 208} : RECT{5, -15, 260, 176};
            ExpectQuadrants(shot, drawn, {132, 80}, row.upright);
            if (row.orientation == 6) shot.SaveArtifact("preview-orientation-6");
        }
    }
}
