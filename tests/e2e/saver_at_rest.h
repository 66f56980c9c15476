#pragma once
// A saver that shows nothing for a minute, started with the pointer at
// rest: what the input suites move the pointer from.

#include "tests/e2e/support.h"

#include <utility>

namespace e2e {

inline constexpr POINT start = {500, 400};

// Settings that keep the screen quiet: one tile every 60 s.
inline void QuietSettings(RegistryScope& registry)
{
    registry.SetDword(L"ImageCount", 0);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 100);
    registry.SetDword(L"TileHeight", 100);
    registry.SetDword(L"Interval", 60000);
    registry.SetDword(L"Pause", 60000);
}

// A saver started with the pointer at `start`, its window in front.
struct Started {
    SaverProcess saver;
    HWND window;
};
inline Started StartAtRest(const Where& where = Where::current())
{
    MoveMouseTo(start.x, start.y, where);
    SaverProcess saver(L"/s", where);
    HWND window = WaitForSaverWindow(saver, where);
    return {std::move(saver), window};
}

}  // namespace e2e
