#pragma once
// The user's settings, as one value: the picture list, the order in which the
// pictures are shown, the tile size and the two timings. Stored per user in
// HKEY_CURRENT_USER\Software\Velanto\Screensaver; the settings dialog edits
// them and the saver reads them once when it starts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The registry key of the settings, below HKEY_CURRENT_USER.
inline constexpr wchar_t settingsKey[] = L"Software\\Velanto\\Screensaver";
// The picture list holds at most this many entries.
inline constexpr int maxPictureCount = 5;

struct Settings {
    std::int32_t playOrder = 0;          // 1: random order; anything else the order of the list
    std::int32_t tileWidth = 32;         // pixels
    std::int32_t tileHeight = 32;        // pixels
    std::int32_t interval = 2500;        // milliseconds between two revealed tiles
    std::int32_t pause = 1500;           // milliseconds the finished picture stays
    std::int32_t pictureCount = 0;       // "ImageCount", at most maxPictureCount
    std::vector<std::wstring> pictures;  // the paths read, in list order

    bool RandomOrder() const { return playOrder == 1; }
};

// Reads the stored settings into `settings` value by value ("ImageCount",
// "PlayOrder", "TileWidth", "TileHeight", "Interval", "Pause", then "Image0"
// ...), starting from what it holds: without the key nothing changes. A value
// that cannot be read stops the reading there and raises its error; what was
// read before it stays in `settings`, so that the caller can go on with it.
// `numbersRead` is called once the six numbers are read, before the paths.
void LoadSettings(Settings& settings, const std::function<void()>& numbersRead = {});

// Writes "Imagecount" (the length of `settings.pictures`), the five numbers
// and "Image0" ... in list order, creating the key when it is missing. False
// when the key can be neither opened nor created (nothing is written then);
// a refused write raises its error.
bool SaveSettings(const Settings& settings);
