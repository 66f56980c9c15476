// The change of picture seen on the screen: a 6000 x 4000 JPEG, prepared
// while the picture before it is revealed and paused, follows that finished
// picture after one interval of black, as any picture does when its
// preparation takes no time. Counted in screen samples, not timed: the
// black between the two pictures lasts no more samples than a tick of the
// reveal does (twice that, and one, for a machine whose cores are busy),
// where preparing at the change adds the decode (about four ticks here).

#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace e2e;

namespace {

constexpr Rgb red{255, 0, 0};

// A side of the screen: black, the red picture or the photo (green, noisy).
enum class Side { black, red, photo, other };

Side SideAt(HDC screen, int x, int y)
{
    const COLORREF pixel = GetPixel(screen, x, y);
    const Rgb colour{GetRValue(pixel), GetGValue(pixel), GetBValue(pixel)};
    if (colour.r < 8 && colour.g < 8 && colour.b < 8) return Side::black;
    if (colour == red) return Side::red;
    if (colour.g > 100 && colour.r < 100) return Side::photo;
    return Side::other;
}

}  // namespace

TEST(SaverChange, ALargeJpegFollowsAFinishedPictureAfterOneIntervalOfBlack)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring first = folder.File(L"red.bmp");
    WriteBmp(first, 1024, 768, red);
    std::uint32_t noise = 7;
    const std::wstring photo = folder.Write(
        L"photo.jpg",
        test_support::EncodeJpeg(6000, 4000, test_support::JpegInput::rgb, {}, [&](int, std::uint8_t* row) {
            for (int x = 0; x < 6000; ++x) {
                noise = noise * 1103515245 + 12345;
                const auto n = static_cast<std::uint8_t>((noise >> 16) % 80);
                row[3 * x] = n / 4;
                row[3 * x + 1] = static_cast<std::uint8_t>(140 + n);
                row[3 * x + 2] = n / 4;
            }
        }));
    // Two tiles a picture, the left and the right half of a 1024 x 768 screen;
    // a pause long enough for the photo's preparation on a machine whose
    // cores are all busy.
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 512},
                               std::pair{L"TileHeight", 768}, std::pair{L"Interval", 50}, std::pair{L"Pause", 8000}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", first);
    registry.SetString(L"Image1", photo);
    MoveMouseTo(500, 400);
    SetCursorPos(500, 400);

    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);
    HDC screen = GetDC(nullptr);
    // Samples of the first picture's half-revealed tick, of the black after
    // it was finished, and of the photo's half-revealed tick.
    int halfRed = 0, black = 0, halfPhoto = 0;
    bool redFinished = false, photoFinished = false;
    const ULONGLONG start = GetTickCount64();
    while (!photoFinished && GetTickCount64() - start < 60000) {
        const Side left = SideAt(screen, 256, 384), right = SideAt(screen, 768, 384);
        const auto half = [&](Side picture) {
            return (left == picture && right == Side::black) || (left == Side::black && right == picture);
        };
        if (!redFinished) {
            halfRed += half(Side::red);
            redFinished = left == Side::red && right == Side::red;
        } else if (left == Side::black && right == Side::black && halfPhoto == 0) {
            ++black;
        } else if (half(Side::photo)) {
            ++halfPhoto;
        } else if (left == Side::photo && right == Side::photo) {
            photoFinished = true;
        }
        Sleep(1);
    }
    ReleaseDC(nullptr, screen);
    printf("screen samples: the first picture half revealed %d, black at the change %d, the photo half revealed %d\n",
           halfRed, black, halfPhoto);
    ASSERT_TRUE(redFinished) << "the first picture was not finished within 60 s";
    ASSERT_TRUE(photoFinished) << "the photo was not finished within 60 s";
    const int tick = std::max(halfRed, halfPhoto);
    ASSERT_GT(tick, 0) << "no half-revealed picture was sampled";
    EXPECT_LE(black, 2 * tick + 1) << "the change stayed black for longer than a tick";
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}
