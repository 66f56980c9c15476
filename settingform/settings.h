#pragma once
// The settings values as the saver window reads them (settings_store.h).
// The settings dialog works on the value in settings/settings.h instead;
// these go once the saver does the same.

#include <cstdint>

extern std::int32_t PlayOrder;   // 1 random order, anything else the order of the list
extern std::int32_t TileWidth;   // pixels
extern std::int32_t TileHeight;  // pixels
extern std::int32_t Interval;    // milliseconds between two revealed tiles
extern std::int32_t Pause;       // milliseconds the finished picture stays
