/*
 * Keeps the saver's settings as separate registry values under the current user's key. Both
 * directions open it through OpenSettingsKey, and only saving asks for a missing key to be
 * created. The picture count goes first each way, as LoadSettings sizes the list from it before it
 * asks for a path. Nothing is rolled back on an error.
 */
#include "settings/store.h"

#include "base/text.h"
#include "win/registry.h"

#include <algorithm>
#include <optional>

namespace settings {

namespace {

std::wstring PictureValueName(int index)
{
    return L"Image" + base::IntToStr(index);
}

// The settings key, or nothing when it cannot be opened (or created).
std::optional<win::Registry> OpenSettingsKey(bool create)
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(settingsKey, create)) return std::nullopt;
    return registry;
}

}  // namespace

void LoadSettings(show::Settings& settings, const LoadProgress& progress)
{
    const std::optional<win::Registry> registry = OpenSettingsKey(false);
    if (!registry) return;
    // Each value is kept as soon as it is read.
    const std::int32_t count = std::clamp<std::int32_t>(registry->ReadInteger(L"ImageCount"), 0, show::maxPictureCount);
    // The count is already clamped, so a stored 9 gives five entries and -2 gives none. The old
    // paths go here, even if a later number cannot be read.
    settings.pictures.assign(static_cast<std::size_t>(count), std::wstring());
    settings.playOrder = registry->ReadInteger(L"PlayOrder");
    settings.tileWidth = registry->ReadInteger(L"TileWidth");
    settings.tileHeight = registry->ReadInteger(L"TileHeight");
    settings.interval = registry->ReadInteger(L"Interval");
    settings.pause = registry->ReadInteger(L"Pause");
    if (progress.numbersRead) progress.numbersRead();
    for (std::size_t k = 0; k < settings.pictures.size(); ++k) {
        settings.pictures[k] = registry->ReadString(PictureValueName(static_cast<int>(k)));
        if (progress.pictureRead) progress.pictureRead(k);
    }
}

bool SaveSettings(const show::Settings& settings)
{
    std::optional<win::Registry> registry = OpenSettingsKey(true);
    if (!registry) return false;
    // "Imagecount" as it has always been written; value names are read
    // without regard to case.
    registry->WriteInteger(L"Imagecount", static_cast<std::int32_t>(settings.pictures.size()));
    registry->WriteInteger(L"PlayOrder", settings.playOrder);
    registry->WriteInteger(L"TileWidth", settings.tileWidth);
    registry->WriteInteger(L"TileHeight", settings.tileHeight);
    registry->WriteInteger(L"Interval", settings.interval);
    registry->WriteInteger(L"Pause", settings.pause);
    // Paths of an earlier, longer list are not deleted: when three entries shrink to two, "Image2"
    // remains, but the count of 2 keeps LoadSettings from reading it.
    for (size_t k = 0; k < settings.pictures.size(); ++k)
        registry->WriteString(PictureValueName(static_cast<int>(k)), settings.pictures[k]);
    return true;
}

}  // namespace settings
