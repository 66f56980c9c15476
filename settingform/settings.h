#pragma once
// The settings values shared by the settings dialog and the saver window,
// and the owner window handed over by the screen-saver host.

#include <windows.h>

#include <cstdint>

extern std::int32_t PlayOrder;   // 1 random order, anything else the order of the list
extern std::int32_t TileWidth;   // pixels
extern std::int32_t TileHeight;  // pixels
extern std::int32_t Interval;    // milliseconds between two revealed tiles
extern std::int32_t Pause;       // milliseconds the finished picture stays

extern HWND ParentWindow;  // the host's window, nullptr for none

#include <string>

// The switch the program was started with (see app/switch.h), set once by
// the program entry before any mode runs.
extern std::wstring SwitchText;
extern std::wstring SwitchValue;
