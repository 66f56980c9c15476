/*
 * Drives LoadSettings and SaveSettings against registry values written through the fixture's key_,
 * and compares the resulting Settings, the error message and the raw stored bytes. Loading takes
 * the count, then the five numbers, then the picture paths; the first failure ends it, and what
 * was read before stays. Several tests store a full set with StoreIntegers, spoil or remove one
 * value, and use ReadSettings to see which fields still hold their defaults of 0, 32, 32, 2500 and
 * 1500.
 */
#include "base/error.h"
#include "settings/store.h"

#include "registry_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace settings;
using show::Settings;
using Paths = std::vector<std::wstring>;
using Numbers = std::vector<std::int32_t>;

// The five numbers in the order they are stored.
Numbers NumbersOf(const Settings& settings)
{
    // The number of pictures is not among them, so tests check the list separately.
    return {settings.playOrder, settings.tileWidth, settings.tileHeight, settings.interval, settings.pause};
}

class SettingsStoreTest : public testing::Test {
protected:
    SettingsStoreTest() : key_(settingsKey) {}

    // All six integers, as the settings dialog writes them.
    void StoreIntegers(std::int32_t count, std::int32_t order = 1, std::int32_t width = 10, std::int32_t height = 20,
                       std::int32_t interval = 30, std::int32_t pause = 40)
    {
        key_.Create();
        // Spelled "Imagecount" here and "ImageCount" elsewhere: registry value names ignore case,
        // so both reach the same value.
        key_.SetDword(L"Imagecount", count);
        key_.SetDword(L"PlayOrder", order);
        key_.SetDword(L"TileWidth", width);
        key_.SetDword(L"TileHeight", height);
        key_.SetDword(L"Interval", interval);
        key_.SetDword(L"Pause", pause);
    }

    // A reading from the defaults: what it gave and the message of the error, if any.
    struct Read {
        Settings settings;
        std::wstring error;
    };
    static Read ReadSettings()
    {
        Read read;
        // The lambda fills read.settings in place, so fields read before a failure can still be
        // checked after it.
        read.error = ErrorMessageOf([&] { LoadSettings(read.settings); });
        return read;
    }

    ScratchKey key_;
};

TEST_F(SettingsStoreTest, WithoutKeyTheDefaultsStay)
{
    // A missing key is no error, unlike a key that exists without values.
    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"<no error>");
    EXPECT_TRUE(read.settings.pictures.empty());
    EXPECT_EQ(NumbersOf(read.settings), (Numbers{0, 32, 32, 2500, 1500}));
}

TEST_F(SettingsStoreTest, KeyWithoutValuesFailsAtTheCount)
{
    key_.Create();
    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"Konnte Daten f\u00fcr 'ImageCount' nicht holen");
    EXPECT_EQ(NumbersOf(read.settings), (Numbers{0, 32, 32, 2500, 1500}));
    EXPECT_TRUE(read.settings.pictures.empty());
}

TEST_F(SettingsStoreTest, CountIsLimitedToFiveFromAbove)
{
    struct Row {
        std::int32_t stored;
        size_t entries;
    };
    // The count is held between 0 and 5: 7 gives 5 entries, -3 gives none.
    const Row rows[] = {{7, 5}, {5, 5}, {2, 2}, {0, 0}, {-3, 0}, {2147483647, 5}};
    for (const Row& row : rows) {
        StoreIntegers(row.stored);
        // Nine paths are stored, more than the limit, so a list of five is cut by the limit and
        // not by a missing value.
        for (int k = 0; k < 9; ++k)
            key_.SetText(L"Image" + std::to_wstring(k), L"C:\\p" + std::to_wstring(k) + L".jpg");
        Read read = ReadSettings();
        EXPECT_EQ(read.error, L"<no error>") << row.stored;
        ASSERT_EQ(read.settings.pictures.size(), row.entries) << "stored " << row.stored;
        // back() must not be called on an empty list, which the counts 0 and -3 give.
        if (row.entries) {
            EXPECT_EQ(read.settings.pictures.back(), L"C:\\p" + std::to_wstring(row.entries - 1) + L".jpg");
        }
        EXPECT_EQ(NumbersOf(read.settings), (Numbers{1, 10, 20, 30, 40})) << "stored " << row.stored;
    }
}

TEST_F(SettingsStoreTest, AFailedIntegerStopsTheReadingThere)
{
    StoreIntegers(2);
    key_.SetText(L"Image0", L"a.jpg");
    key_.SetText(L"Image1", L"b.jpg");
    // Pause is the last of the integers, so the count and the four numbers before it are already
    // taken when the reading fails.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, settingsKey, L"Pause");
    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"Konnte Daten f\u00fcr 'Pause' nicht holen");
    EXPECT_EQ(read.settings.pictures, (Paths{L"", L""})) << "the count read, no path";
    EXPECT_EQ(NumbersOf(read.settings), (Numbers{1, 10, 20, 30, 1500}));
}

TEST_F(SettingsStoreTest, IntegersOfAnotherTypeGiveTheTwoMessages)
{
    struct Row {
        const char* label;
        void (*store)(const ScratchKey&);
        const wchar_t* error;
    };
    // The size decides the message: "100" counts 4 with its zero, which fits the four bytes of an
    // integer, so its type is reported; "1000" counts 5 and cannot be fetched at all.
    const Row rows[] = {
        // A text's size counts its characters plus one for the zero.
        {"REG_SZ of 1 character", [](const ScratchKey& k) { k.SetText(L"TileWidth", L"7"); },
         L"Ung\u00fcltiger Datentyp f\u00fcr 'TileWidth'"},
        {"REG_SZ of 2 characters", [](const ScratchKey& k) { k.SetText(L"TileWidth", L"12"); },
         L"Ung\u00fcltiger Datentyp f\u00fcr 'TileWidth'"},
        {"REG_SZ of 3 characters", [](const ScratchKey& k) { k.SetText(L"TileWidth", L"100"); },
         L"Ung\u00fcltiger Datentyp f\u00fcr 'TileWidth'"},
        {"REG_SZ of 4 characters", [](const ScratchKey& k) { k.SetText(L"TileWidth", L"1000"); },
         L"Konnte Daten f\u00fcr 'TileWidth' nicht holen"},
        {"REG_EXPAND_SZ of 3 characters", [](const ScratchKey& k) { k.SetText(L"TileWidth", L"100", REG_EXPAND_SZ); },
         L"Ung\u00fcltiger Datentyp f\u00fcr 'TileWidth'"},
        {"REG_BINARY",
         [](const ScratchKey& k) {
             // Four bytes, just as a DWORD of 64 would have, so only the type tells them apart.
             k.SetBinary(L"TileWidth", {64, 0, 0, 0});
         },
         L"Ung\u00fcltiger Datentyp f\u00fcr 'TileWidth'"},
    };
    for (const Row& row : rows) {
        // Makes TileWidth a valid integer again before the row replaces it with its own value.
        StoreIntegers(1);
        row.store(key_);
        Read read = ReadSettings();
        EXPECT_EQ(read.error, row.error) << row.label;
        EXPECT_EQ(read.settings.playOrder, 1) << row.label;
        EXPECT_EQ(read.settings.tileWidth, 32) << row.label;
        // 20 is stored, but the reading stopped at TileWidth, one value earlier.
        EXPECT_EQ(read.settings.tileHeight, 32) << row.label;
    }
}

TEST_F(SettingsStoreTest, PictureValuesAreTakenLiterally)
{
    // Image1 is never written: a missing path gives an empty entry and no error, while a missing
    // integer fails.
    StoreIntegers(4);
    key_.SetText(L"Image0", L"%USERPROFILE%\\a.jpg", REG_EXPAND_SZ);
    key_.SetText(L"Image2", L"");
    key_.SetText(L"Image3", L"d.bmp");
    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"<no error>");
    EXPECT_EQ(read.settings.pictures, (Paths{L"%USERPROFILE%\\a.jpg", L"", L"", L"d.bmp"}));
}

TEST_F(SettingsStoreTest, APictureValueOfAnotherTypeKeepsTheEntriesBeforeIt)
{
    StoreIntegers(3);
    key_.SetText(L"Image0", L"a.jpg");
    key_.SetBinary(L"Image1", {0x41, 0, 0});
    key_.SetText(L"Image2", L"c.jpg");
    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"Ung\u00fcltiger Datentyp f\u00fcr 'Image1'");
    // The list has its full length before the paths are read, so Image1 and Image2 stay as empty
    // entries; the valid c.jpg is not reached.
    EXPECT_EQ(read.settings.pictures, (Paths{L"a.jpg", L"", L""}));
}

// The settings dialog shows the order once all six integers are read, and
// each path as it is read: a path that fails leaves those before it shown.
TEST_F(SettingsStoreTest, TheReaderHearsOfTheNumbersAndOfEachPathAsTheyAreRead)
{
    // The count is 7 and six paths are stored, yet p5 is not read, because the limit of five
    // applies first.
    StoreIntegers(7, 2);
    for (int k = 0; k < 6; ++k)
        key_.SetText(L"Image" + std::to_wstring(k), L"p" + std::to_wstring(k));
    // Both callbacks look into this object while it is being filled, so it is later reset by
    // assignment and not replaced by another one.
    Settings settings;
    std::vector<std::wstring> events;
    const LoadProgress progress{
        [&] { events.push_back(L"order " + std::to_wstring(settings.playOrder)); },
        [&](std::size_t index) { events.push_back(std::to_wstring(index) + L" " + settings.pictures.at(index)); }};
    LoadSettings(settings, progress);
    EXPECT_EQ(events, (Paths{L"order 2", L"0 p0", L"1 p1", L"2 p2", L"3 p3", L"4 p4"}));
    EXPECT_EQ(settings.pictures, (Paths{L"p0", L"p1", L"p2", L"p3", L"p4"}));

    events.clear();
    settings = Settings{};
    key_.SetBinary(L"Image2", {0x41, 0, 0});
    EXPECT_EQ(ErrorMessageOf([&] { LoadSettings(settings, progress); }), L"Ung\u00fcltiger Datentyp f\u00fcr 'Image2'");
    // The failing path gives no event of its own.
    EXPECT_EQ(events, (Paths{L"order 2", L"0 p0", L"1 p1"}));

    events.clear();
    settings = Settings{};
    // Image2 is still of the wrong type, but the integers come first, so the error names Interval.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, settingsKey, L"Interval");
    EXPECT_EQ(ErrorMessageOf([&] { LoadSettings(settings, progress); }),
              L"Konnte Daten f\u00fcr 'Interval' nicht holen");
    EXPECT_TRUE(events.empty()) << events.size();
}

TEST_F(SettingsStoreTest, SaveWritesCountValuesAndEntriesInListOrder)
{
    StoreIntegers(5);
    for (int k = 0; k < 5; ++k)
        key_.SetText(L"Image" + std::to_wstring(k), L"old" + std::to_wstring(k));
    Settings saved;
    saved.playOrder = 1;
    saved.tileWidth = 5;
    saved.tileHeight = 100;
    saved.interval = 1000;
    saved.pause = -7;
    // The same path twice: duplicates must survive saving and loading.
    saved.pictures = {L"C:\\x.jpg", L"C:\\x.jpg"};
    ASSERT_TRUE(SaveSettings(saved));

    EXPECT_EQ(key_.Get(L"ImageCount").second, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    // -7 is 0xFFFFFFF9 as a 32-bit number, stored with the low byte first.
    EXPECT_EQ(key_.Get(L"Pause").second, (std::vector<std::uint8_t>{0xF9, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(key_.Get(L"Image0").first, DWORD{REG_SZ});

    Read read = ReadSettings();
    EXPECT_EQ(read.error, L"<no error>");
    EXPECT_EQ(read.settings.pictures, (Paths{L"C:\\x.jpg", L"C:\\x.jpg"}));
    EXPECT_EQ(NumbersOf(read.settings), (Numbers{1, 5, 100, 1000, -7}));
    // Older, higher entries stay in the key, unread.
    EXPECT_EQ(key_.Get(L"Image2").first, DWORD{REG_SZ});
    // Saving two pictures overwrites Image0 and Image1 only; the new count of 2 keeps the rest
    // from being read.
    EXPECT_EQ(key_.Get(L"Image4").first, DWORD{REG_SZ});
}

TEST_F(SettingsStoreTest, SaveCreatesTheKeyAndAnEmptyListWritesNoEntry)
{
    // No key_.Create() here: SaveSettings has to make the key itself.
    ASSERT_TRUE(SaveSettings(Settings{}));
    EXPECT_EQ(key_.Get(L"Imagecount").second, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(key_.Get(L"Image0").first, DWORD{REG_NONE});
    // The default of 2500 is 0x09C4, low byte first.
    EXPECT_EQ(key_.Get(L"Interval").second, (std::vector<std::uint8_t>{0xC4, 0x09, 0, 0}));
}

}  // namespace
