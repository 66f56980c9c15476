// The two-monitor test environment (scripts/wine-env.sh --two-monitors)
// itself: Wine must report the two monitors the end-to-end tests of several
// monitors are written for, and a capture of the screen must show what a
// window draws on the second one. Labelled two-monitors: it runs only there.

#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace e2e;

namespace {

struct Monitor {
    RECT rect{};
    bool primary = false;
    bool operator==(const Monitor& other) const { return EqualRect(&rect, &other.rect) && primary == other.primary; }
};

void PrintTo(const Monitor& monitor, std::ostream* out)
{
    *out << "(" << monitor.rect.left << "," << monitor.rect.top << ")-(" << monitor.rect.right << ","
         << monitor.rect.bottom << ")" << (monitor.primary ? " primary" : "");
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
            Monitor{info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

std::vector<Monitor> Monitors()
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

const Rgb kWindowColour{200, 40, 120};

LRESULT CALLBACK ColourWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_ERASEBKGND) {
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(RGB(kWindowColour.r, kWindowColour.g, kWindowColour.b));
        FillRect(reinterpret_cast<HDC>(wp), &client, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

TEST(TwoMonitors, WineReportsThePrimaryAndTheSecondMonitorBesideIt)
{
    const std::vector<Monitor> expected{{RECT{0, 0, 1024, 768}, true}, {RECT{1024, 0, 1824, 600}, false}};
    EXPECT_EQ(Monitors(), expected);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1824);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 768);
    // The primary screen stays what single-monitor code sees.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

TEST(TwoMonitors, AWindowOnTheSecondMonitorShowsInAScreenCapture)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ColourWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelantoTwoMonitorProbe";
    ASSERT_TRUE(RegisterClassW(&wc)) << "RegisterClassW failed: " << GetLastError();
    // Across the monitors' edge: its left part must show on the primary, the
    // rest on the second monitor, nothing below the second monitor's bottom.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"probe", WS_POPUP, 924, 400, 400,
                                300, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr) << "CreateWindowExW failed: " << GetLastError();
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    // Drawn on both monitors; what is not is told below.
    const auto drawn = [] {
        const Capture shot = Capture::Area(Rect(924, 400, 400, 200));
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (shot.At(x, y) != kWindowColour) return false;
        return true;
    };
    WaitUntil(drawn, kPatience);

    const Capture shot = Capture::Area(RECT{0, 0, 1824, 768});
    shot.SaveArtifact("virtual-screen");
    EXPECT_TRUE(AreaHasColour(shot, Rect(924, 400, 100, 300), kWindowColour)) << "on the primary monitor";
    EXPECT_TRUE(AreaHasColour(shot, Rect(1024, 400, 300, 200), kWindowColour)) << "on the second monitor";
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{1200, 500}, MONITOR_DEFAULTTONULL), &info))
        << "no monitor at (1200,500)";
    EXPECT_EQ(info.dwFlags & MONITORINFOF_PRIMARY, 0u) << "(1200,500) lies on the primary monitor";
    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}
