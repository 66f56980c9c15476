/*
 * Finds the DPI that applies to a window, a point or the whole screen, and fits rectangles, window
 * frames and system metrics to a given DPI. The newer user32 functions are looked up by name once,
 * on first use, and kept in one static table where a null pointer means that this Windows lacks
 * the function. The functions below test that pointer before calling; without it they fall back on
 * the DPI of the screen's device context or on the older call that takes no DPI.
 */
#include "ui/dpi.h"

#include "win/handles.h"
#include "win/system_library.h"

namespace ui {

namespace {

// Functions of user32 that Windows 10 (1607) brought.
struct PerMonitorApi {
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)
    (RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;

    PerMonitorApi()
    {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        if (!user32) return;
        Lookup(user32, "GetDpiForWindow", getDpiForWindow);
        Lookup(user32, "AdjustWindowRectExForDpi", adjustWindowRectExForDpi);
        Lookup(user32, "GetSystemMetricsForDpi", getSystemMetricsForDpi);
    }

    template <class F>
    static void Lookup(HMODULE module, const char* name, F& function)
    {
        // GetProcAddress gives null for a missing export, which leaves the member null. The step
        // through void* keeps compilers from warning about a cast between unrelated function
        // types.
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

const PerMonitorApi& Api()
{
    static const PerMonitorApi api;
    return api;
}

int ScreenDpi()
{
    win::WindowDc screen(nullptr);
    int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : base::designDpi;
    return dpi > 0 ? dpi : base::designDpi;
}

}  // namespace

RECT ScaleRect(int left, int top, int width, int height, int dpi)
{
    return RECT{base::ScaleForDpi(left, dpi), base::ScaleForDpi(top, dpi), base::ScaleForDpi(left + width, dpi),
                base::ScaleForDpi(top + height, dpi)};
}

int WindowDpi(HWND window)
{
    if (Api().getDpiForWindow && window) {
        // GetDpiForWindow returns 0 for an invalid window; that falls through to the screen's DPI,
        // so callers do not scale by zero.
        if (UINT dpi = Api().getDpiForWindow(window)) return static_cast<int>(dpi);
    }
    return ScreenDpi();
}

int MonitorDpiAt(POINT point)
{
    // GetDpiForMonitor came with Windows 8.1, in shcore.dll: looked up
    // once, the library kept for the process.
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const GetDpiForMonitorFn getDpiForMonitor = [] {
        static win::unique_hmodule shcore = win::LoadSystemLibrary(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetDpiForMonitor")))
                      : nullptr;
    }();
    constexpr int effectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    UINT x = 0, y = 0;
    if (getDpiForMonitor &&
        getDpiForMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), effectiveDpi, &x, &y) == S_OK && y > 0)
        return static_cast<int>(y);
    return ScreenDpi();
}

int PrimaryMonitorDpi()
{
    // The primary monitor's DPI is the system DPI of a per-monitor aware
    // process started on it; a DC of the screen reports it.
    return ScreenDpi();
}

SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD exStyle, int dpi)
{
    RECT rect{0, 0, client.cx, client.cy};
    if (Api().adjustWindowRectExForDpi)
        Api().adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    // The adjusted rectangle starts at negative coordinates, since the frame grows outwards from
    // the client area at 0,0. The outer size is therefore the difference of the edges, not right
    // and bottom alone.
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int SystemMetricForDpi(int index, int dpi)
{
    if (Api().getSystemMetricsForDpi) return Api().getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
    // GetSystemMetrics answers in pixels at the system DPI, so the value is converted from there:
    // 20 pixels on a 120 dpi system become 20 * 144 / 120 = 24 when asked for 144.
    return MulDiv(GetSystemMetrics(index), dpi, ScreenDpi());
}

}  // namespace ui
