// The saver's figures that a user feels, measured under Wine on the test
// display: how long the test pictures take to prepare, how soon input ends
// the saver while one is prepared, how evenly the reveal's tiles come, and
// how fast the settings dialog answers while its preview is decoded. Prints
// them and never fails: a busy machine shows in the numbers, not in a red
// run. The end-to-end tests check the behaviour (saver_responsiveness_test,
// saver_reveal_test). Run by hand, see bench/README.md.

#include "tests/e2e/noisy_picture.h"
#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr Rgb black{0, 0, 0};
constexpr int kRuns = 3;

bool ScreenIsBlack()
{
    const Capture shot = Capture::Screen();
    for (int y : {100, 384, 700})
        for (int x : {100, 512, 900})
            if (shot.At(x, y) != black) return false;
    return true;
}

// "min / median / max" of the figures, or "-" for none.
std::string Spread(std::vector<long long> values)
{
    if (values.empty()) return "-";
    std::sort(values.begin(), values.end());
    return std::to_string(values.front()) + " / " + std::to_string(values[values.size() / 2]) + " / " +
           std::to_string(values.back()) + " ms";
}

void ShowOnly(RegistryScope& registry, const NoisyPicture& picture)
{
    registry.SetDword(L"ImageCount", 1);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 1024);
    registry.SetDword(L"TileHeight", 768);
    registry.SetDword(L"Interval", 1);
    registry.SetDword(L"Pause", 600000);
    registry.SetString(L"Image0", picture.path);
}

// From the saver window's appearance to the picture's, without input.
void MeasurePreparation(const NoisyPicture& picture)
{
    RegistryScope registry;
    ShowOnly(registry, picture);
    std::vector<long long> times;
    for (int run = 0; run < kRuns; ++run) {
        MoveMouseTo(500, 400);
        SaverProcess saver(L"/s");
        WaitForSaverWindow(saver);
        if (auto took = MillisecondsUntil(
                GetTickCount64(), [] { return !ScreenIsBlack(); }, 120s))
            times.push_back(*took);
        MoveMouseTo(530, 400);
        saver.WaitExit(kPatience);
    }
    printf("preparation, %s: %s (min / median / max of %d)\n", picture.label, Spread(times).c_str(), kRuns);
}

// From the input, given at once while the picture is prepared, to the
// window's end and to the process's. A key is timed from SendInput; a
// movement, made in the X server by a program that first has to start,
// from when Wine has taken it.
void MeasureExit(const NoisyPicture& picture, bool byMovement)
{
    RegistryScope registry;
    ShowOnly(registry, picture);
    std::vector<long long> gone, ended;
    for (int run = 0; run < kRuns; ++run) {
        MoveMouseTo(500, 400);
        SaverProcess saver(L"/s");
        const HWND window = WaitForSaverWindow(saver);
        ULONGLONG start = GetTickCount64();
        if (byMovement) {
            MoveMouseTo(511, 400);
            start = GetTickCount64() - 30;  // MoveMouseTo waits 30 ms once the move has arrived
        } else {
            PressKey(VK_SHIFT);
        }
        if (auto took = MillisecondsUntil(
                start, [&] { return !IsWindow(window); }, 60s))
            gone.push_back(*took);
        if (auto took = MillisecondsUntil(
                start, [&] { return !saver.Running(); }, 60s))
            ended.push_back(*took);
    }
    printf("exit while preparing, %s, %s: window gone %s, process ended %s\n", picture.label,
           byMovement ? "11 pixels" : "a key", Spread(gone).c_str(), Spread(ended).c_str());
}

// The gaps between the tiles of a reveal as the screen shows them: 12 tiles
// of 256 x 256 at `interval`, each watched at its centre every millisecond.
void MeasureTickGaps(int interval)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring picture = folder.File(L"quadrants.bmp");
    WriteBmp(picture, 64, 48, Quadrants{{220, 30, 30}, {30, 200, 60}, {40, 60, 230}, {240, 220, 40}});
    registry.SetDword(L"ImageCount", 1);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 256);
    registry.SetDword(L"TileHeight", 256);
    registry.SetDword(L"Interval", static_cast<DWORD>(interval));
    registry.SetDword(L"Pause", 600000);
    registry.SetString(L"Image0", picture);
    MoveMouseTo(500, 400);
    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);
    std::vector<bool> shown(12, false);
    std::vector<ULONGLONG> times;
    int together = 0;
    MillisecondsUntil(
        GetTickCount64(),
        [&] {
            const Capture shot = Capture::Screen();
            const ULONGLONG now = GetTickCount64();
            int fresh = 0;
            for (int i = 0; i < 12; ++i) {
                const bool lit = shot.At((i / 3) * 256 + 128, (i % 3) * 256 + 128) != black;
                if (lit && !shown[i]) ++fresh;
                shown[i] = shown[i] || lit;
            }
            for (int i = 0; i < fresh; ++i)
                times.push_back(now);
            together += fresh > 1;
            return std::count(shown.begin(), shown.end(), true) == 12;
        },
        60s);
    std::vector<long long> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(static_cast<long long>(times[i] - times[i - 1]));
    printf("reveal at %d ms: %zu tiles seen, gaps %s, %d looks saw more than one new tile\n", interval, times.size(),
           Spread(gaps).c_str(), together);
    MoveMouseTo(530, 400);
    saver.WaitExit(kPatience);
}

// Round trips of a message to the settings dialog while its preview of the
// large picture is decoded, and the time until the preview shows it.
void MeasureDialogRoundTrips(const NoisyPicture& large, const TempFolder& folder)
{
    RegistryScope registry;
    StoreSmallThenLarge(registry, folder, large.path);
    settings::SettingsDialog dialog;
    dialog.Select(0);
    auto redMiddle = [&] { return Capture::Window(dialog.Preview()).At(132, 80).r > 250; };
    WaitFor("the small picture's preview", redMiddle);
    const ULONGLONG pressed = GetTickCount64();
    PressKey(VK_DOWN);
    std::vector<long long> trips;
    long long shownAfter = -1;
    while (GetTickCount64() - pressed < 60000) {
        DWORD_PTR result = 0;
        const ULONGLONG sent = GetTickCount64();
        const bool answered = SendMessageTimeoutW(dialog.form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
        trips.push_back(answered ? static_cast<long long>(GetTickCount64() - sent) : 5000);
        if (!redMiddle()) {
            shownAfter = static_cast<long long>(GetTickCount64() - pressed);
            break;
        }
        Sleep(10);
    }
    printf("settings dialog, %s: preview shown after %lld ms; %zu round trips meanwhile %s\n", large.label, shownAfter,
           trips.size(), Spread(trips).c_str());
    Post(dialog.form, WM_CLOSE);
    dialog.process.WaitExit(kPatience);
}

// One measurement; what stops it is printed, and the next one runs.
void Measure(const char* what, const std::function<void()>& measure)
{
    try {
        measure();
    } catch (const std::exception& error) {
        printf("%s: not measured: %s\n", what, error.what());
    }
    fflush(stdout);
}

}  // namespace

int main()
{
    try {
        TempFolder folder;
        const std::vector<NoisyPicture> pictures = WriteNoisyPictures(folder);
        for (const NoisyPicture& picture : pictures) {
            Measure("preparation", [&] { MeasurePreparation(picture); });
            Measure("exit by a key", [&] { MeasureExit(picture, false); });
            Measure("exit by a movement", [&] { MeasureExit(picture, true); });
        }
        for (int interval : {50, 250})
            Measure("reveal", [&] { MeasureTickGaps(interval); });
        Measure("settings dialog", [&] { MeasureDialogRoundTrips(pictures[0], folder); });
    } catch (const std::exception& error) {
        printf("not measured: %s\n", error.what());
    }
    return 0;
}
