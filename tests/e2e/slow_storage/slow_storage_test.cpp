// The only picture lies on a drive whose reads wait 10 s each (a network
// drive that is waking up, a placeholder of a cloud-synced folder that is
// fetched when first read): slow_drive.py, mounted for these tests. The
// saver covers the screen at once, a key, a movement of 11 pixels or a click
// ends it within 0.2 s while the read still waits, and without input the
// picture comes once the drive has answered.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <functional>

using namespace e2e;

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb black{0, 0, 0};
constexpr POINT rest = {500, 400};

// A red 160 x 120 bitmap, read in one request that waits 10 s; its path
// on the slow drive.
std::wstring PictureOnTheSlowDrive()
{
    WriteBmp(SLOW_DRIVE_FILES L"\\red.bmp", 160, 120, red);
    return SLOW_DRIVE L"\\red.bmp";
}

// The whole picture in one tile, shown at the first tick.
void ShowOnly(RegistryScope& registry, const std::wstring& path)
{
    registry.SetDword(L"ImageCount", 1);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 1024);
    registry.SetDword(L"TileHeight", 768);
    registry.SetDword(L"Interval", 1);
    registry.SetDword(L"Pause", 600000);
    registry.SetString(L"Image0", path);
}

void RestMouse()
{
    MoveMouseTo(rest.x, rest.y);
    SetCursorPos(rest.x, rest.y);
    Pause(200ms);
}

// Milliseconds from `since` until `done`, polled every millisecond; -1 after `timeout`.
long long MillisecondsUntil(ULONGLONG since, const std::function<bool()>& done, Ms timeout)
{
    while (GetTickCount64() - since < static_cast<ULONGLONG>(timeout.count())) {
        if (done()) return static_cast<long long>(GetTickCount64() - since);
        Sleep(1);
    }
    return -1;
}

bool ScreenIsBlack()
{
    const Capture shot = Capture::Screen();
    for (int y : {100, 384, 700})
        for (int x : {100, 512, 900})
            if (shot.At(x, y) != black) return false;
    return true;
}

}  // namespace

// 1.5 s after the start, while the worker waits for the drive, each kind of
// activity ends the saver: its window goes and the process ends with code 0
// within 0.2 s. A key and a click are timed from SendInput; a movement from
// when Wine has taken it (MoveMouseTo waits 30 ms once it has arrived).
TEST(SlowStorage, InputEndsTheSaverWhileAReadWaits)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    struct Action {
        const char* label;
        std::function<ULONGLONG()> act;  // returns when the activity began
    };
    const Action actions[] = {
        {"a key",
         [] {
             const ULONGLONG start = GetTickCount64();
             PressKey(VK_SHIFT);
             return start;
         }},
        {"11 pixels",
         [] {
             MoveMouseTo(rest.x + 11, rest.y);
             return GetTickCount64() - 30;
         }},
        {"a click",
         [] {
             const ULONGLONG start = GetTickCount64();
             Click(rest.x, rest.y);
             return start;
         }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.label);
        RestMouse();
        const ULONGLONG started = GetTickCount64();
        SaverProcess saver(L"/s");
        const HWND window = WaitForSaverWindow(saver);
        Pause(Ms(std::max<long long>(0, 1500 - static_cast<long long>(GetTickCount64() - started))));
        ASSERT_TRUE(ScreenIsBlack()) << "the picture is shown: the drive did not wait";
        const ULONGLONG start = action.act();
        const long long gone = MillisecondsUntil(
            start, [&] { return !IsWindow(window); }, 10s);
        const long long ended = MillisecondsUntil(
            start, [&] { return !saver.Running(); }, 10s);
        printf("%s: window gone after %lld ms, process ended after %lld ms\n", action.label, gone, ended);
        EXPECT_GE(gone, 0) << "the window is still there";
        EXPECT_LE(gone, 200);
        EXPECT_GE(ended, 0) << "the process still runs";
        EXPECT_LE(ended, 200);
        EXPECT_EQ(saver.WaitExit(1s), 0u);
    }
}

// Without input the saver waits for the drive, black, then shows the
// picture: the slow read ends in a picture, not in an error.
TEST(SlowStorage, ThePictureComesOnceTheDriveHasAnswered)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    RestMouse();
    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);
    const ULONGLONG shown = GetTickCount64();
    const long long appeared = MillisecondsUntil(
        shown, [] { return !ScreenIsBlack(); }, 30s);
    printf("the picture appeared %lld ms after the window\n", appeared);
    EXPECT_GE(appeared, 8000) << "the read did not wait";
    EXPECT_LE(appeared, 25000);
    EXPECT_TRUE(AreaHasColour(Capture::Screen(), Rect(300, 200, 400, 300), red));
    EXPECT_THAT(saver.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";
    MoveMouseTo(rest.x + 20, rest.y);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}
