#pragma once
// Layouts are designed at 96 pixels per inch and scaled to the DPI of the
// monitor a window is on. The per-monitor functions of Windows 10 are looked
// up at run time; older systems get the system DPI.

#include <windows.h>

namespace win {

constexpr int designDpi = 96;

// A length of the 96-dpi design at `dpi`, rounded to the nearest pixel.
inline int ScaleForDpi(int value, int dpi)
{
    return MulDiv(value, dpi, designDpi);
}

// A designed rectangle (left, top, width, height at 96 dpi) at `dpi`. Its
// edges are scaled, not its size, so that controls designed edge to edge
// stay edge to edge.
RECT ScaleRect(int left, int top, int width, int height, int dpi);

// The DPI of the monitor the window is on.
int WindowDpi(HWND window);
// The DPI of the primary monitor.
int PrimaryMonitorDpi();
// The DPI of the monitor that holds `point` (screen pixels), or the nearest.
int MonitorDpiAt(POINT point);

// The outer size of a window with this client size, style and DPI.
SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD exStyle, int dpi);

// GetSystemMetrics at `dpi`.
int SystemMetricForDpi(int index, int dpi);

}  // namespace win
