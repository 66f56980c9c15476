// The settings dialog's preview of a picture on the slow drive, whose read
// waits 10 s (slow_drive.py), while the user clicks away from it and back,
// with a moment of no selection between: the read goes on, and is taken
// over when the picture is chosen again. Each read that waits holds a
// thread of the process (Wine cancels no read), so the threads tell how
// many wait.

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

constexpr Rgb red{255, 0, 0};

double MillisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

bool PreviewCentreIs(const settings::SettingsDialog& dialog, Rgb colour)
{
    const Capture shot = Capture::Window(dialog.Preview());
    return shot.At(shot.Width() / 2, shot.Height() / 2) == colour;
}

}  // namespace

// The click-away round, twice over, in a list of the picture on the slow
// drive and two local ones: the slow one chosen, a local one, that
// one removed with Delete (nothing is selected then), the slow one again.
// Without a selection the slow read is let go, not stopped: a stopped read
// would wait on beside the one that choosing the picture again starts, one
// more each round. So one read of it waits all along, and its preview comes
// once the drive answers, from that read.
TEST(SlowStorage, ClickingAwayAndBackLeavesOneReadOfThePictureWaiting)
{
    RegistryScope registry;
    TempFolder folder;
    WriteBmp(SLOW_DRIVE_FILES L"\\away.bmp", 160, 120, red);
    const Rgb locals[] = {{0, 160, 0}, {0, 0, 200}};
    const int rounds = 2;
    for (auto [name, value] :
         {std::pair{L"ImageCount", 1 + rounds}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
          std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", SLOW_DRIVE L"\\away.bmp");
    for (int i = 0; i < rounds; ++i) {
        const std::wstring local = folder.File(L"local" + std::to_wstring(i) + L".bmp");
        WriteBmp(local, 160, 120, locals[i]);
        registry.SetString(L"Image" + std::to_wstring(i + 1), local);
    }

    settings::SettingsDialog dialog;
    const DWORD pid = dialog.process.Id();
    const int before = ThreadCount(pid);
    const Clock::time_point chosen = Clock::now();
    dialog.Select(0);
    WaitFor(
        "a worker waits on the drive", [&] { return ThreadCount(pid) > before; }, 5s);
    const int waiting = ThreadCount(pid);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        dialog.Select(1);  // the next local picture: the ones before are removed
        WaitFor(
            "the local picture's preview", [&] { return PreviewCentreIs(dialog, locals[round]); }, 5s);
        PressKey(VK_DELETE);
        const size_t left = static_cast<size_t>(rounds - round);
        WaitFor(
            "the local picture removed, nothing selected",
            [&] { return dialog.Items().size() == left && dialog.Selected() < 0; }, 5s);
        dialog.Select(0);
    }
    // The local pictures' workers end as their previews come; a second read
    // of the slow one would wait for the drive (seconds from here).
    WaitFor(
        "one read of the slow picture waiting", [&] { return ThreadCount(pid) <= waiting; }, 800ms,
        [&] { return std::to_string(ThreadCount(pid)) + " threads, " + std::to_string(waiting) + " with one read"; });
    const double checked = MillisecondsSince(chosen);
    printf("settings dialog threads: %d before, %d while the read waits, %d after %d rounds (%.0f ms)\n", before,
           waiting, ThreadCount(pid), rounds, checked);
    // The slow picture is chosen: had its read ended, its preview would show.
    EXPECT_FALSE(PreviewCentreIs(dialog, red)) << "the drive answered before the threads were counted";
    EXPECT_EQ(dialog.Selected(), 0);
    WaitFor(
        "the slow picture's preview", [&] { return PreviewCentreIs(dialog, red); }, 20s);
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
}
