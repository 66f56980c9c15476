/*
 * Moves the settings between the registry key under HKEY_CURRENT_USER and the globals, with the
 * picture paths passed through arguments. Both loaders read the integers first, because the count
 * decides how many paths follow, and change nothing when the key cannot be opened.
 */
#include "settingform/settings_store.h"

#include "base/text.h"
#include "settingform/settings.h"
#include "win/registry.h"

#include <algorithm>

const wchar_t SettingsKey[] = L"Software\\Velanto\\Screensaver";

namespace {

std::wstring ImageValueName(int index)
{
    return L"Image" + win::IntToStr(index);
}

// The six integers, each stored right after its read.
void ReadIntegers(const win::Registry& registry, std::int32_t& count)
{
    count = registry.ReadInteger(L"ImageCount");
    PlayOrder = registry.ReadInteger(L"PlayOrder");
    TileWidth = registry.ReadInteger(L"TileWidth");
    TileHeight = registry.ReadInteger(L"TileHeight");
    Interval = registry.ReadInteger(L"Interval");
    Pause = registry.ReadInteger(L"Pause");
}

template <class AddEntry>
void ReadEntries(const win::Registry& registry, std::int32_t count, AddEntry&& addEntry)
{
    // A stored 9 is cut to MaxImageCount; zero or a negative count reads nothing.
    for (std::int32_t k = 0; k < std::min<std::int32_t>(count, MaxImageCount); ++k)
        addEntry(registry.ReadString(ImageValueName(k)));
}

}  // namespace

void LoadSettings(std::int32_t& imageCount, std::vector<std::wstring>& imageFiles)
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(SettingsKey, false)) return;
    ReadIntegers(registry, imageCount);
    imageCount = std::min<std::int32_t>(imageCount, MaxImageCount);
    // Appends, so the caller passes an empty list.
    ReadEntries(registry, imageCount, [&](const std::wstring& path) { imageFiles.push_back(path); });
}

void LoadSettings(const std::function<void()>& showPlayOrder, const std::function<void(const std::wstring&)>& addEntry)
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(SettingsKey, false)) return;
    std::int32_t count = 0;
    ReadIntegers(registry, count);
    // Called once PlayOrder is read and before the first path, so the callback sees the loaded
    // value.
    showPlayOrder();
    ReadEntries(registry, count, addEntry);
}

bool SaveSettings(const std::vector<std::wstring>& entries)
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(SettingsKey, true)) return false;
    // Registry value names ignore case, so this is the ImageCount that ReadIntegers reads.
    registry.WriteInteger(L"Imagecount", static_cast<std::int32_t>(entries.size()));
    registry.WriteInteger(L"PlayOrder", PlayOrder);
    registry.WriteInteger(L"TileWidth", TileWidth);
    registry.WriteInteger(L"TileHeight", TileHeight);
    registry.WriteInteger(L"Interval", Interval);
    registry.WriteInteger(L"Pause", Pause);
    // Saving three paths after five leaves Image3 and Image4 stored, but the new count keeps the
    // loaders from reading them.
    for (size_t k = 0; k < entries.size(); ++k)
        registry.WriteString(ImageValueName(static_cast<int>(k)), entries[k]);
    return true;
}
