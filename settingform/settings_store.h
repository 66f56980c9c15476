#pragma once
// The settings in HKEY_CURRENT_USER\Software\Velanto\Screensaver: the
// picture list ("Image0" ... "Image4", at most 5), "ImageCount", "PlayOrder",
// "TileWidth", "TileHeight", "Interval" and "Pause". The readers start from
// defaults that their caller sets; a read error stops the reading at that
// value (what was read stays) and travels on to the caller, the key closed.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int MaxImageCount = 5;
extern const wchar_t SettingsKey[];

// For the saver: sets the settings values and `imageCount` (limited to 5
// from above) and appends the picture paths to `imageFiles`.
void LoadSettings(std::int32_t& imageCount, std::vector<std::wstring>& imageFiles);

// For the settings dialog: sets the settings values, calls `showPlayOrder`
// once all six integers are read, then `addEntry` for each picture path.
void LoadSettings(const std::function<void()>& showPlayOrder, const std::function<void(const std::wstring&)>& addEntry);

// Writes "Imagecount", the five values and "Image0".. in list order, creating
// the key when missing. Returns false when the key cannot be opened or
// created (nothing is written then); a refused write raises an error.
bool SaveSettings(const std::vector<std::wstring>& entries);
