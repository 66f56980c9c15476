#pragma once
// The DPI of monitors and windows, and layouts scaled to it (the scaling
// itself: base/dpi_scale.h). The per-monitor functions of Windows 10 are
// looked up at run time; older systems get the system DPI.

#include "base/dpi_scale.h"

#include <windows.h>

namespace ui {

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

}  // namespace ui
