// What a user of the settings dialog and of the preview waits for, measured
// under Wine: the dialog's answers while its preview's read waits on slow
// storage (a drive whose reads wait 10 s, tests/e2e/slow_storage/
// slow_drive.py, mounted by this program for the run), and the processor
// time the preview takes while it waits. Prints its figures and never fails
// on them; the suites check only what a fault would show (the dialog
// answering at all, the process not waiting for its read).
//
//   bash scripts/wine-env.sh exec wine build/x64/bench/wine/dialog_bench.exe

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr int kRounds = 5;

//--- Figures -------------------------------------------------------------------

// Milliseconds of one sample each; printed as median and worst.
class Figure {
public:
    explicit Figure(const char* name) : name_(name) {}
    void Add(double milliseconds) { samples_.push_back(milliseconds); }
    void Print() const
    {
        if (samples_.empty()) {
            std::printf("%-62s no samples\n", name_);
            return;
        }
        std::vector<double> sorted = samples_;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-62s median %7.1f ms, worst %7.1f ms (%zu samples)\n", name_, sorted[sorted.size() / 2],
                    sorted.back(), sorted.size());
    }

private:
    const char* name_;
    std::vector<double> samples_;
};

double Since(ULONGLONG start)
{
    return static_cast<double>(GetTickCount64() - start);
}

//--- The slow drive ----------------------------------------------------------------

// Mounts the slow drive for the run (as the suites' ctest fixture does)
// and unmounts it at the end.
class SlowDrive {
public:
    SlowDrive()
    {
        // Wine does not wait for a Linux program: the drive is waited for.
        Run(L"mount");
        WaitFor("the slow drive's folders made",
                [] { return GetFileAttributesW(Files().c_str()) != INVALID_FILE_ATTRIBUTES; });
        WriteBmp(Files() + L"\\red.bmp", 160, 120, Rgb{255, 0, 0});
        WaitFor("the slow drive mounted",
                [] { return GetFileAttributesW(Picture().c_str()) != INVALID_FILE_ATTRIBUTES; });
    }
    SlowDrive(const SlowDrive&) = delete;
    SlowDrive& operator=(const SlowDrive&) = delete;
    ~SlowDrive() { Run(L"unmount"); }

    static std::wstring Files() { return L"Z:" SLOW_DRIVE_DIR L"\\files"; }
    static std::wstring Picture() { return L"Z:" SLOW_DRIVE_DIR L"\\drive\\red.bmp"; }

private:
    static void Run(const wchar_t* verb)
    {
        test_support::ChildProcess(L"Z:\\bin\\sh",
                                   std::wstring(L"sh -c \"/usr/bin/python3 ") + SLOW_DRIVE_SCRIPT L" " + verb +
                                       L" " SLOW_DRIVE_DIR L" 10 </dev/null >/dev/null 2>&1\"",
                                   0)
            .Wait(kPatience);
    }
};

//--- The settings dialog while a read waits ----------------------------------------

double RoundTrip(HWND window)
{
    const ULONGLONG sent = GetTickCount64();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer)) return 10000;
    return Since(sent);
}

void MeasureTheDialog(const std::wstring& slow, const std::wstring& local)
{
    Figure trips("dialog: WM_NULL round trip while the preview's read waits");
    Figure arrow("dialog: arrow key to the selection moved");
    Figure localPreview("dialog: arrow key to the local picture's preview");
    Figure closed("dialog: Save to the dialog closed");
    Figure ended("dialog: Save to the process ended (read given up)");
    for (int round = 0; round < kRounds; ++round) {
        RegistryScope registry;
        for (auto [name, value] :
             {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
              std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
            registry.SetDword(name, static_cast<DWORD>(value));
        registry.SetString(L"Image0", slow);
        registry.SetString(L"Image1", local);
        settings::SettingsDialog dialog;
        dialog.Select(0);
        for (int trip = 0; trip < 20; ++trip) {
            trips.Add(RoundTrip(dialog.form));
            Pause(10ms);
        }
        ULONGLONG pressed = GetTickCount64();
        PressKey(VK_DOWN);
        if (MillisecondsUntil(
                pressed, [&] { return dialog.SelectedWithin(10s) == 1; }, kPatience))
            arrow.Add(Since(pressed));
        if (MillisecondsUntil(
                pressed,
                [&] {
                    const Capture shot = Capture::Window(dialog.Preview());
                    return shot.At(shot.Width() / 2, shot.Height() / 2) == Rgb{0, 160, 0};
                },
                kPatience))
            localPreview.Add(Since(pressed));
        PressKey(VK_UP);
        WaitFor("the slow picture selected again", [&] { return dialog.SelectedWithin(10s) == 0; });
        pressed = GetTickCount64();
        Post(dialog.Button(L"Einstellungen \u00fcbernehmen"), BM_CLICK);
        if (MillisecondsUntil(
                pressed, [&] { return !IsWindow(dialog.form) || !IsWindowVisible(dialog.form); }, kPatience))
            closed.Add(Since(pressed));
        if (MillisecondsUntil(
                pressed, [&] { return !dialog.process.Running(); }, kPatience))
            ended.Add(Since(pressed));
        // The next round begins once this round's read has been given up.
        Pause(200ms);
    }
    for (const Figure* figure : {&trips, &arrow, &localPreview, &closed, &ended})
        figure->Print();
}

//--- The preview's waits ----------------------------------------------------------

double ProcessorTimeOver(const SaverProcess& preview, Ms time)
{
    const double before = static_cast<double>(ProcessorTime(preview.Id()).count());
    Pause(time);
    return static_cast<double>(ProcessorTime(preview.Id()).count()) - before;
}

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void MeasureThePreview()
{
    Figure hidden("preview: processor time per 2 s, host hidden");
    Figure visible("preview: processor time per 2 s, host visible");
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
    wc.lpszClassName = L"VelantoBenchHost";
    RegisterClassW(&wc);
    for (int round = 0; round < kRounds; ++round) {
        HWND host = CreateWindowExW(0, wc.lpszClassName, L"Vorschau", WS_POPUP, 100, 100, 152, 112, nullptr, nullptr,
                                    wc.hInstance, nullptr);
        SaverProcess preview(L"/p " + std::to_wstring(reinterpret_cast<std::intptr_t>(host)));
        Pause(500ms);  // past the start, which is not what is measured
        hidden.Add(ProcessorTimeOver(preview, 2s));
        ShowWindow(host, SW_SHOWNA);
        Pause(500ms);
        visible.Add(ProcessorTimeOver(preview, 2s));
        DestroyWindow(host);
        preview.WaitExit(kPatience);
    }
    hidden.Print();
    visible.Print();
}

}  // namespace

int main()
try {
    std::printf("velanto dialog and preview figures, %d rounds each\n", kRounds);
    {
        TempFolder folder;
        const std::wstring local = folder.File(L"green.bmp");
        WriteBmp(local, 160, 120, Rgb{0, 160, 0});
        SlowDrive drive;
        MeasureTheDialog(SlowDrive::Picture(), local);
    }
    MeasureThePreview();
    return 0;
} catch (const std::exception& error) {
    std::printf("the measurement could not be made: %s\n", error.what());
    return 1;
}
