#pragma once
// The store of the user's settings (show::Settings): per user, in
// HKEY_CURRENT_USER\Software\Velanto\Screensaver. The settings dialog saves
// them there and the saver reads them once when it starts.

#include "show/settings.h"

#include <cstddef>
#include <functional>

namespace settings {

// The registry key of the settings, below HKEY_CURRENT_USER.
inline constexpr wchar_t settingsKey[] = L"Software\\Velanto\\Screensaver";

// What a reader is told as the settings are read, so that it can show what
// was read before a value that fails.
struct LoadProgress {
    // Once the six numbers are read, before the paths.
    std::function<void()> numbersRead;
    // Once the path of entry `index` is read.
    std::function<void(std::size_t index)> pictureRead;
};

// Reads the stored settings into `settings` value by value ("ImageCount",
// "PlayOrder", "TileWidth", "TileHeight", "Interval", "Pause", then "Image0"
// ...), starting from what it holds: without the key nothing changes. The
// count read, at most maxPictureCount and none below 0, sets the length of
// the picture list at once, its entries empty until their paths are read. A
// value that cannot be read stops the reading there and raises its error;
// what was read before it stays in `settings`, so that the caller can go on
// with it: the entries not read stay empty, which names no file.
void LoadSettings(show::Settings& settings, const LoadProgress& progress = {});

// Writes "Imagecount" (the length of `settings.pictures`), the five numbers
// and "Image0" ... in list order, creating the key when it is missing. False
// when the key can be neither opened nor created (nothing is written then);
// a refused write raises its error.
bool SaveSettings(const show::Settings& settings);

}  // namespace settings
