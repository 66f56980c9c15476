/*
 * Defines the settings values shared by dialog and store, initially zero.
 */
#include "settingform/settings.h"

std::int32_t PlayOrder = 0;
std::int32_t TileWidth = 0;
std::int32_t TileHeight = 0;
std::int32_t Interval = 0;
std::int32_t Pause = 0;
