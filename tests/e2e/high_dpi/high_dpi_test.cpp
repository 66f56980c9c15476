// End-to-end at 200 %: the system DPI is 192. Windows takes a new system DPI
// only at the next sign-in, Wine when its server starts, so these tests run
// in a test environment whose prefix says 192 before its wineserver starts
// (scripts/wine-env.sh start --dpi 192; ctest -L high-dpi). Each test first
// checks that it runs in one, and fails saying so where it does not.
//
// This program is per-monitor aware: its coordinates (the pointer's, the
// captures', the windows' it looks at) are the screen's pixels.

#include "tests/e2e/preview_picture.h"
#include "tests/e2e/saver_at_rest.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr int kHighDpi = 192;

// Looked up, as the program under test does: the awareness functions came
// with Windows 10. Set on the thread that runs the tests (Wine 8 has no
// process-wide setting after the start) before any test looks at the screen.
const bool perMonitorAware = [] {
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    return set && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) != nullptr;
}();

// The system DPI every program of this environment started with.
int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

testing::AssertionResult RunsAtHighDpi()
{
    if (!perMonitorAware) return testing::AssertionFailure() << "this program could not make itself per-monitor aware";
    const int dpi = SystemDpi();
    if (dpi == kHighDpi) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the system DPI is " << dpi << ", not " << kHighDpi
                                       << ": run these tests in a test environment started at " << kHighDpi
                                       << " dpi (bash scripts/wine-env.sh start --dpi " << kHighDpi
                                       << "; ctest -L high-dpi)";
}

//--- The saver's movement threshold ------------------------------------------------

//--- The preview in a host of another awareness -------------------------------------

constexpr Rgb kHostColour{255, 0, 255};

}  // namespace

// At 200 % the saver sees twice the pixels for the same movement of the
// hand: what ends it is more than 10 pixels of a 96-dpi screen, so 20 of
// the monitor's pixels stay and 21 end.
TEST(SaverInput, AtTwoHundredPercentTheMovementCountsInPixelsOfA96DpiScreen)
{
    ASSERT_TRUE(RunsAtHighDpi());
    struct Row {
        const char* label;
        std::vector<POINT> staying;
        POINT ending;
    };
    const Row rows[] = {
        {"20 right and 20 down, then 21 right", {{520, 420}}, {521, 420}},
        {"11 left stays, 21 up ends", {{489, 400}, {500, 390}}, {500, 379}},
    };
    RegistryScope registry;
    QuietSettings(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto [saver, window] = StartAtRest();
        for (POINT p : row.staying) {
            // The saver has taken the move once its window has (MoveMouseTo).
            MoveMouseTo(p.x, p.y);
            ExpectNothingFor(
                200ms, "the end of the saver after moving to (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
                [&] { return !saver.Running(); });
        }
        MoveMouseTo(row.ending.x, row.ending.y);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u) << "after moving to (" << row.ending.x << "," << row.ending.y << ")";
    }
}

// The screen-saver page of Windows' settings may be system aware or unaware,
// the preview is per-monitor aware: it must draw in the host's pixels. At 192
// dpi Wine shows a per-monitor thread a system-aware window at half its size
// and place (Windows shows it at the monitor's scale instead), which puts the
// picture wrong in either; an unaware window Wine does not scale. The hosts
// are made by a program of their own (e2e/dpi_host).
TEST(Preview, HostOfAnotherDpiAwarenessGetsThePictureInItsOwnPixels)
{
    ASSERT_TRUE(RunsAtHighDpi());
    const PreviewPicture picture;
    struct Case {
        const char* label;
        const wchar_t* arguments;
        bool inDialog;  // the host is a child window of the program's top-level one
        RECT host;      // on the screen
    };
    for (const Case& c : {
             Case{"system aware", L"system 100 100 200 150", false, Rect(100, 100, 200, 150)},
             Case{"system aware, in its dialog", L"system 100 100 300 250 40 60 152 112", true,
                  Rect(140, 160, 152, 112)},
             Case{"unaware", L"unaware 100 100 200 150", false, Rect(100, 100, 200, 150)},
         }) {
        SCOPED_TRACE(c.label);
        SaverProcess hostProgram(L"" DPI_HOST_PATH, c.arguments);
        HWND top = hostProgram.WaitForWindow(ByClass(L"VelantoDpiHost").Visible());
        HWND host = top;
        if (c.inDialog) {
            const auto page = [&] {
                return (host = FindWindowExW(top, nullptr, L"VelantoDpiHostPage", nullptr)) != nullptr;
            };
            ASSERT_TRUE(WaitUntil(page, kPatience)) << "the host program made no child window";
        }
        // What an earlier row drew there must be gone before the preview comes.
        const int hostPixels = (c.host.right - c.host.left) * (c.host.bottom - c.host.top);
        ASSERT_TRUE(WaitUntil([&] { return CountColour(Capture::Area(c.host), kHostColour) == hostPixels; }, kPatience))
            << "the host does not show its own colour where it should be: "
            << CountColour(Capture::Area(c.host), kHostColour) << " of " << hostPixels << " pixels";

        SaverProcess saver(L"/p " + std::to_wstring(reinterpret_cast<std::intptr_t>(host)));
        const int width = c.host.right - c.host.left, height = c.host.bottom - c.host.top;
        // Drawn: none of the host's colour left, and the whole picture there.
        const bool drawn = WaitUntil(
            [&] {
                const Capture shot = Capture::Area(c.host);
                std::string ignored;
                return CountColour(shot, kHostColour) == 0 && Mismatches(shot, picture, width, height, ignored) == 0;
            },
            kPatience);
        const Capture shot = Capture::Area(c.host);
        EXPECT_TRUE(drawn) << CountColour(shot, kHostColour) << " pixels of the host still show its own colour";
        EXPECT_TRUE(ShowsStretched(shot, picture, width, height));

        Post(top, WM_CLOSE);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        EXPECT_EQ(hostProgram.WaitExit(kPatience), 0u);
    }
}
