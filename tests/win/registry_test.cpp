/*
 * Checks win::Registry against real values under HKEY_CURRENT_USER. ScratchKey stores values with
 * exact types and bytes through the Windows API for Registry to read, and in the other direction
 * reads back what Registry wrote, so neither side is judged by its own counterpart alone. Failures
 * are compared by message through ErrorMessageOf. The messages distinguish data that could not be
 * fetched, data of the wrong type and a value that could not be set.
 */
#include "base/error.h"
#include "win/registry.h"

#include "registry_fixture.h"

#include <gtest/gtest.h>

namespace {

// key_ removes the registry key when it is made and again when it goes, so each test starts
// without the key. Registry objects are locals of the test bodies and are destroyed before the
// fixture removes the key.
class RegistryTest : public testing::Test {
protected:
    RegistryTest() : key_(L"Software\\VelantoTests\\Registry") {}

    // Passes true to have a missing key created. A failure is reported by EXPECT, as ASSERT cannot
    // be used in a function that returns a value.
    win::Registry Opened()
    {
        win::Registry registry;
        registry.SetRootKey(HKEY_CURRENT_USER);
        EXPECT_TRUE(registry.OpenKey(key_.Path(), true));
        return registry;
    }

    ScratchKey key_;
};

TEST_F(RegistryTest, OpenWithoutCreateFindsOnlyExistingKeys)
{
    // No root key is set here, yet the key made under HKEY_CURRENT_USER is found below: that is
    // the root a new Registry starts with.
    win::Registry registry;
    EXPECT_FALSE(registry.OpenKey(key_.Path(), false));
    EXPECT_EQ(key_.Get(L"").first, DWORD{REG_NONE});
    key_.Create();
    EXPECT_TRUE(registry.OpenKey(key_.Path(), false));
}

TEST_F(RegistryTest, ReadIntegerByTypeAndSize)
{
    key_.Create();
    key_.SetDword(L"dword", -1);
    // Texts count in single-byte characters with their zero: "100" takes
    // 4 bytes, "1000" 5, whatever their UTF-16 size.
    key_.SetText(L"short text", L"100");
    key_.SetText(L"long text", L"1000");
    // The size leaves out the terminating zero, so five characters are stored and nothing else.
    key_.SetRaw(L"five units", REG_SZ, L"12345", 5 * sizeof(wchar_t));
    key_.SetBinary(L"four bytes", {1, 0, 0, 0});
    key_.SetBinary(L"five bytes", {1, 0, 0, 0, 0});
    key_.SetBinary(L"no bytes", {});
    win::Registry registry = Opened();

    EXPECT_EQ(registry.ReadInteger(L"dword"), -1);
    // Any number but zero should count as true, and -1 stands for those other than 1.
    EXPECT_TRUE(registry.ReadBool(L"dword"));

    struct Row {
        const wchar_t* name;
        const wchar_t* message;
    };
    // Size is judged before type. Data over 4 bytes cannot be fetched, whatever its type; data
    // that fits but is no REG_DWORD has the wrong type. So "100" with its zero (4) and the empty
    // binary value (0) fail on type, "1000" (5) on size.
    const Row rows[] = {
        {L"missing", L"Konnte Daten f\u00fcr 'missing' nicht holen"},
        {L"short text", L"Ung\u00fcltiger Datentyp f\u00fcr 'short text'"},
        {L"long text", L"Konnte Daten f\u00fcr 'long text' nicht holen"},
        {L"five units", L"Konnte Daten f\u00fcr 'five units' nicht holen"},
        {L"four bytes", L"Ung\u00fcltiger Datentyp f\u00fcr 'four bytes'"},
        {L"five bytes", L"Konnte Daten f\u00fcr 'five bytes' nicht holen"},
        {L"no bytes", L"Ung\u00fcltiger Datentyp f\u00fcr 'no bytes'"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ErrorMessageOf([&] { registry.ReadInteger(row.name); }), row.message) << row.name;
}

TEST_F(RegistryTest, ReadStringTakesTextLiterally)
{
    key_.Create();
    key_.SetText(L"plain", L"C:\\Bilder\\a.jpg");
    key_.SetText(L"expandable", L"%WINDIR%\\b.bmp", REG_EXPAND_SZ);
    key_.SetText(L"empty", L"");
    // A value without data reads as an empty text whatever its type, even for types that are
    // refused once they hold bytes.
    key_.SetRaw(L"no data", REG_SZ, nullptr, 0);
    key_.SetRaw(L"binary, no data", REG_BINARY, nullptr, 0);
    key_.SetRaw(L"none, no data", REG_NONE, nullptr, 0);
    key_.SetRaw(L"number, no data", REG_DWORD, nullptr, 0);
    const wchar_t embedded[] = L"a.jpg\0hidden";
    // sizeof covers all 13 characters, both zeros included, so the hidden part really is stored;
    // reading must stop at the first zero.
    key_.SetRaw(L"embedded zero", REG_SZ, embedded, sizeof(embedded));
    key_.SetRaw(L"unterminated", REG_SZ, L"abc", 3 * sizeof(wchar_t));
    key_.SetRaw(L"odd size", REG_SZ, "abc", 3);
    // Far longer than MAX_PATH, so a reader with a fixed buffer of that size would fail or cut it.
    std::wstring longPath(3000, L'x');
    key_.SetText(L"long", longPath);
    // As UTF-16 these bytes would spell "AB"; the type alone makes ReadString refuse them.
    key_.SetBinary(L"bytes", {0x41, 0, 0x42, 0});
    key_.SetDword(L"number", 7);
    win::Registry registry = Opened();

    struct Row {
        const wchar_t* name;
        std::wstring text;
    };
    const Row rows[] = {
        {L"plain", L"C:\\Bilder\\a.jpg"},
        {L"expandable", L"%WINDIR%\\b.bmp"},
        {L"empty", L""},
        {L"no data", L""},
        {L"binary, no data", L""},
        {L"none, no data", L""},
        {L"number, no data", L""},
        {L"missing", L""},
        {L"embedded zero", L"a.jpg"},
        {L"unterminated", L"abc"},
        {L"long", longPath},
    };
    for (const Row& row : rows)
        EXPECT_EQ(registry.ReadString(row.name), row.text) << row.name;
    // Three bytes hold one whole UTF-16 unit and half of another; the half must not become a
    // character.
    EXPECT_EQ(registry.ReadString(L"odd size").size(), 1u);

    EXPECT_EQ(ErrorMessageOf([&] { registry.ReadString(L"bytes"); }), L"Ung\u00fcltiger Datentyp f\u00fcr 'bytes'");
    EXPECT_EQ(ErrorMessageOf([&] { registry.ReadString(L"number"); }), L"Ung\u00fcltiger Datentyp f\u00fcr 'number'");
}

TEST_F(RegistryTest, WritesReplaceAnyEarlierValue)
{
    key_.Create();
    // Each value starts with the type the other one will get, so the writes below must replace
    // type as well as data.
    key_.SetText(L"n", L"text");
    key_.SetDword(L"s", 3);
    win::Registry registry = Opened();
    registry.WriteInteger(L"n", -2);
    registry.WriteString(L"s", L"C:\\\u00e4.jpg");

    auto [numberType, number] = key_.Get(L"n");
    EXPECT_EQ(numberType, DWORD{REG_DWORD});
    // -2 is 0xFFFFFFFE, stored with its lowest byte first.
    EXPECT_EQ(number, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    auto [textType, text] = key_.Get(L"s");
    EXPECT_EQ(textType, DWORD{REG_SZ});
    EXPECT_EQ(text.size(), 18u) << "eight characters and the terminating zero";
    EXPECT_EQ(registry.ReadString(L"s"), L"C:\\\u00e4.jpg");
}

TEST_F(RegistryTest, RefusedWriteNamesTheValue)
{
    // The key exists but is never opened, so the refusals below do not come from a missing key.
    key_.Create();
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // No key open: the system refuses every write.
    EXPECT_EQ(ErrorMessageOf([&] { registry.WriteInteger(L"Pause", 1); }),
              L"Konnte Daten f\u00fcr 'Pause' nicht setzen");
    EXPECT_EQ(ErrorMessageOf([&] { registry.WriteString(L"Image0", L"x"); }),
              L"Konnte Daten f\u00fcr 'Image0' nicht setzen");
}

TEST_F(RegistryTest, ReadOnlyKeyReadsButRefusesWrites)
{
    win::Registry registry;
    EXPECT_FALSE(registry.OpenKeyReadOnly(key_.Path())) << "a missing key is not created";
    key_.Create();
    key_.SetDword(L"flag", 1);
    // The same object that failed to open the key above must succeed once the key exists. An
    // ASSERT, since the checks below need an open key.
    ASSERT_TRUE(registry.OpenKeyReadOnly(key_.Path()));
    EXPECT_TRUE(registry.ReadBool(L"flag"));
    EXPECT_EQ(ErrorMessageOf([&] { registry.WriteInteger(L"flag", 0); }), L"Konnte Daten f\u00fcr 'flag' nicht setzen");
    // Read past the Registry object, the stored value is still 1: the refused write changed
    // nothing.
    EXPECT_EQ(key_.Get(L"flag").second, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

}  // namespace
