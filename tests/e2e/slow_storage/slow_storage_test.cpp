// The only picture lies on a drive whose reads wait 10 s each (a network
// drive that is waking up, a placeholder of a cloud-synced folder that is
// fetched when first read): slow_drive.py, mounted for these tests. The
// saver covers the screen at once, a key, a movement of 11 pixels or a click
// ends it within 0.2 s while the read still waits, and without input the
// picture comes once the drive has answered. The settings dialog, whose
// preview reads the picture, answers at once while that read waits. Display
// changes and clicks while the read waits start no second read of the file
// (a read Wine cannot cancel keeps its thread until the drive answers).

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace e2e;

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 160, 0};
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

bool ScreenIsBlack()
{
    const Capture shot = Capture::Screen();
    for (int y : {100, 384, 700})
        for (int x : {100, 512, 900})
            if (shot.At(x, y) != black) return false;
    return true;
}

// The primary display switched between 800 x 600 and 1024 x 768, as a user
// or a docking station switches it; Wine tells every window
// (WM_DISPLAYCHANGE). The X server learns of 800 x 600 first (xrandr, a
// Linux program that Wine starts). The size of the registry, 1024 x 768,
// comes back when it goes.
class DisplaySwitch {
public:
    DisplaySwitch()
    {
        test_support::ChildProcess(
            L"Z:\\bin\\sh",
            L"sh -c \"{ /usr/bin/xrandr --newmode 800x600_velanto 40 800 840 968 1056 600 601 605 "
            L"628; /usr/bin/xrandr --addmode screen 800x600_velanto; } </dev/null >/dev/null 2>&1\"",
            0)
            .Release();
    }
    DisplaySwitch(const DisplaySwitch&) = delete;
    DisplaySwitch& operator=(const DisplaySwitch&) = delete;
    ~DisplaySwitch() { ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr); }

    // True once the display has that size (the X server may not know it yet).
    bool To(int width, int height)
    {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(width);
        mode.dmPelsHeight = static_cast<DWORD>(height);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        return WaitUntil(
            [&] {
                return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
                       DISP_CHANGE_SUCCESSFUL;
            },
            5s);
    }
};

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
                                   start, [&] { return !IsWindow(window); }, 10s)
                                   .value_or(-1);
        const long long ended = MillisecondsUntil(
                                    start, [&] { return !saver.Running(); }, 10s)
                                    .value_or(-1);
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
                                   shown, [] { return !ScreenIsBlack(); }, 30s)
                                   .value_or(-1);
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

// Ten display changes while the picture's read waits on the drive: the
// saver covers each new display, and the read goes on for it; no second
// read of the picture starts (each would hold a thread of the process
// until the drive answers). The saver answers all the while.
TEST(SlowStorage, DisplayChangesDuringTheReadStartNoSecondRead)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    RestMouse();
    DisplaySwitch display;
    SaverProcess saver(L"/s");
    const HWND window = WaitForSaverWindow(saver);
    Pause(500ms);
    const int waiting = ThreadCount(saver.Id());
    const ULONGLONG start = GetTickCount64();
    for (int change = 0; change < 10; ++change) {
        const bool small = change % 2 == 0;
        ASSERT_TRUE(display.To(small ? 800 : 1024, small ? 600 : 768)) << "display change " << change;
    }
    Pause(500ms);
    DWORD_PTR answer = 0;
    const bool answers = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer) != 0;
    const int after = ThreadCount(saver.Id());
    const ULONGLONG took = GetTickCount64() - start;
    printf("saver threads while the read waits: %d; after 10 display changes (%llu ms): %d\n", waiting, took, after);
    EXPECT_GE(waiting, 2) << "no worker waits on the drive";
    EXPECT_LE(after, waiting) << "a display change started another read of the picture";
    EXPECT_TRUE(answers) << "the saver does not answer";
    EXPECT_LT(took, 8000) << "too slow to show that the read was still waiting";
    MoveMouseTo(rest.x + 20, rest.y);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

//--- The settings dialog ---------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// One message to the window and its answer, in milliseconds; -1 when it
// has not answered within 5 s.
double RoundTrip(HWND window, UINT msg = WM_NULL, DWORD_PTR* answer = nullptr)
{
    DWORD_PTR result = 0;
    const Clock::time_point sent = Clock::now();
    if (!SendMessageTimeoutW(window, msg, 0, 0, SMTO_NORMAL, 5000, &result)) return -1;
    if (answer) *answer = result;
    return MillisecondsSince(sent);
}

// The worst round trip of WM_NULL to the dialog over `period`, one every 10 ms.
double WorstRoundTrip(HWND window, Ms period)
{
    double worst = 0;
    const Clock::time_point start = Clock::now();
    while (MillisecondsSince(start) < static_cast<double>(period.count())) {
        const double trip = RoundTrip(window);
        worst = trip < 0 ? 5000 : std::max(worst, trip);
        Sleep(10);
    }
    return worst;
}

// Milliseconds from `since` until the list's selection is `index`, asked
// without waiting on a deaf dialog for longer than its answer; -1 after 5 s.
double MillisecondsUntilSelected(const settings::SettingsDialog& dialog, int index, Clock::time_point since)
{
    const HWND list = dialog.List();
    while (MillisecondsSince(since) < 5000) {
        DWORD_PTR selected = 0;
        if (RoundTrip(list, LB_GETCURSEL, &selected) >= 0 && static_cast<int>(selected) == index)
            return MillisecondsSince(since);
        Sleep(1);
    }
    return -1;
}

bool PreviewCentreIs(const settings::SettingsDialog& dialog, Rgb colour)
{
    const Capture shot = Capture::Window(dialog.Preview());
    return shot.At(shot.Width() / 2, shot.Height() / 2) == colour;
}

}  // namespace

// A click on the picture on the slow drive starts its preview's read, which
// waits 10 s. Meanwhile the dialog answers within 0.1 s: to messages, to the
// arrow keys that move the selection (the other picture's preview then comes
// at once, the slow read left behind) and back, and to Save, which saves and
// closes it; the process ends within 0.2 s, leaving the read behind.
TEST(SlowStorage, TheSettingsDialogAnswersWhileThePreviewsReadWaits)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring slow = PictureOnTheSlowDrive();
    const std::wstring local = folder.File(L"green.bmp");
    WriteBmp(local, 160, 120, green);
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 1}, std::pair{L"TileWidth", 40},
                               std::pair{L"TileHeight", 30}, std::pair{L"Interval", 300}, std::pair{L"Pause", 700}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", slow);
    registry.SetString(L"Image1", local);

    settings::SettingsDialog dialog;
    const Clock::time_point clicked = Clock::now();
    dialog.Select(0);
    ASSERT_EQ(settings::FocusIn(dialog.form), dialog.List()) << "the arrow keys would not reach the list";
    const double waitingRead = WorstRoundTrip(dialog.form, 500ms);

    const Clock::time_point down = Clock::now();
    PressKey(VK_DOWN);
    const double selectedLocal = MillisecondsUntilSelected(dialog, 1, down);
    const bool localShown = WaitUntil([&] { return PreviewCentreIs(dialog, green); }, 3s);
    const double localShownAfter = MillisecondsSince(down);

    const Clock::time_point up = Clock::now();
    PressKey(VK_UP);
    const double selectedSlow = MillisecondsUntilSelected(dialog, 0, up);
    const double secondRead = WorstRoundTrip(dialog.form, 300ms);

    const HWND save = dialog.Button(L"Einstellungen \u00fcbernehmen");
    const Clock::time_point saved = Clock::now();
    Post(save, BM_CLICK);
    double closed = -1;
    if (WaitUntil([&] { return !IsWindow(dialog.form) || !IsWindowVisible(dialog.form); }, 5s))
        closed = MillisecondsSince(saved);
    double ended = -1;
    if (WaitUntil([&] { return !dialog.process.Running(); }, 10s)) ended = MillisecondsSince(saved);
    const double sinceClick = MillisecondsSince(clicked);

    printf(
        "settings dialog, a preview's read waiting: worst round trip %.1f ms; arrow down selected after %.1f ms, "
        "its preview shown after %.1f ms; arrow up selected after %.1f ms, worst round trip then %.1f ms; "
        "Save: dialog closed after %.1f ms, process ended after %.1f ms; %.0f ms after the first click\n",
        waitingRead, selectedLocal, localShownAfter, selectedSlow, secondRead, closed, ended, sinceClick);
    EXPECT_LE(waitingRead, 100);
    EXPECT_GE(selectedLocal, 0) << "the selection did not move down";
    EXPECT_LE(selectedLocal, 100);
    EXPECT_TRUE(localShown) << "the local picture's preview waits behind the slow read";
    EXPECT_GE(selectedSlow, 0) << "the selection did not move up";
    EXPECT_LE(selectedSlow, 100);
    EXPECT_LE(secondRead, 100);
    EXPECT_GE(closed, 0) << "the dialog is still open";
    EXPECT_LE(closed, 100);
    EXPECT_GE(ended, 0) << "the process still runs";
    EXPECT_LE(ended, 200);
    EXPECT_LT(sinceClick, 8000) << "too slow to show that the read was still waiting";
    EXPECT_EQ(dialog.process.WaitExit(1s), 0u);
    EXPECT_THAT(dialog.process.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";

    EXPECT_EQ(registry.ReadDword(L"ImageCount"), 2u);
    EXPECT_EQ(registry.ReadString(L"Image0"), slow);
    EXPECT_EQ(registry.ReadString(L"Image1"), local);
    EXPECT_EQ(registry.ReadDword(L"PlayOrder"), 1u);
    EXPECT_EQ(registry.ReadDword(L"TileWidth"), 40u);
    EXPECT_EQ(registry.ReadDword(L"TileHeight"), 30u);
    EXPECT_EQ(registry.ReadDword(L"Interval"), 300u);
    EXPECT_EQ(registry.ReadDword(L"Pause"), 700u);
}

// Fifteen clicks between the picture on the slow drive, whose preview's read
// waits, and a local one: the local preview comes each time, and choosing
// the slow picture again takes over its read instead of starting another
// (each would hold a thread until the drive answers). The dialog answers
// within 0.1 s all the while.
TEST(SlowStorage, ClicksDuringThePreviewsReadStartNoSecondRead)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring local = folder.File(L"green.bmp");
    WriteBmp(local, 160, 120, green);
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
                               std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", PictureOnTheSlowDrive());
    registry.SetString(L"Image1", local);

    settings::SettingsDialog dialog;
    const int before = ThreadCount(dialog.process.Id());
    const Clock::time_point clicked = Clock::now();
    dialog.Select(0);
    Pause(300ms);
    const int waiting = ThreadCount(dialog.process.Id());
    double worst = 0;
    for (int click = 0; click < 15; ++click) {
        const int index = click % 2 == 0 ? 1 : 0;
        dialog.Select(index);
        worst = std::max(worst, WorstRoundTrip(dialog.form, 20ms));
        if (index == 1) {
            EXPECT_TRUE(WaitUntil([&] { return PreviewCentreIs(dialog, green); }, 3s)) << "click " << click;
        }
    }
    Pause(500ms);
    const int after = ThreadCount(dialog.process.Id());
    const double sinceClick = MillisecondsSince(clicked);
    printf(
        "settings dialog threads: %d before the first click, %d while the preview's read waits, %d after 15 "
        "clicks (%.0f ms after the first); worst round trip %.1f ms\n",
        before, waiting, after, sinceClick, worst);
    EXPECT_GT(waiting, before) << "no worker waits on the drive";
    EXPECT_LE(after, waiting) << "a click started another read of the slow picture";
    EXPECT_LE(worst, 100);
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_LT(sinceClick, 8000) << "too slow to show that the read was still waiting";
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
}
