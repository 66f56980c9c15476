// The installer of this build, run silently as an administrator's script
// would: where the screen saver lands, the entry in the list of installed
// programs, the active screen saver, and what the silent uninstall takes
// away and what it leaves.
//
// The installer of the x64 build holds the x64 saver only and puts it into
// the real System32 of a 64-bit Windows (it is a 64-bit program itself, as the
// Wine here runs no 32-bit code; the released installer is a 32-bit one).
// That of the x86 build puts the x86 saver into System32 of a 32-bit Windows
// and into SysWOW64 of a 64-bit one.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace e2e;

namespace {

const std::wstring installerPath = L"" INSTALLER_PATH;
constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velanto";
constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kOtherSaver = L"C:\\windows\\system32\\other.scr";

bool Is64BitWindows()
{
    if constexpr (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::wstring SystemFolder(UINT(WINAPI* get)(LPWSTR, UINT))
{
    wchar_t path[MAX_PATH] = L"";
    get(path, MAX_PATH);
    return path;
}

// Where this build's saver belongs (see the top of the file).
std::wstring ExpectedSaverPath()
{
    const bool intoWow64 = sizeof(void*) == 4 && Is64BitWindows();
    return SystemFolder(intoWow64 ? GetSystemWow64DirectoryW : GetSystemDirectoryW) + L"\\velanto.scr";
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH)) GetEnvironmentVariableW(L"ProgramFiles", path, MAX_PATH);
    return std::wstring(path) + L"\\Velanto";
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Contents(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

//--- the uninstall entry (64-bit view on 64-bit Windows) -----------------------

std::optional<RegValue> EntryValue(const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RegValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
    value.data.resize(size);
    if (status == ERROR_SUCCESS) status = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    value.data.resize(size);
    return value;
}

bool EntryExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

RegValue Sz(std::wstring_view text) { return RegValue{REG_SZ, Utf16Bytes(text)}; }
RegValue Dword(DWORD value)
{
    return RegValue{REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4)};
}

std::optional<std::wstring> AsText(const std::optional<RegValue>& value)
{
    if (!value || value->type != REG_SZ) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<std::wstring> DesktopText(const wchar_t* name) { return AsText(ReadValue(kDesktopKey, name)); }

//--- running it ------------------------------------------------------------------

DWORD RunToEnd(std::wstring commandLine, const Where& where = Where::current())
{
    test_support::ChildProcess process(L"", std::move(commandLine), 0, where);
    const std::optional<DWORD> code = process.Wait(120s);
    if (!code) throw Failure(Narrow(process.CommandLine()) + " did not end within 120 s", where);
    return *code;
}

// The uninstaller copies itself to %TEMP% and ends at once; the copy does the
// work. Removing its own folder is its last step.
void UninstallSilently(const std::wstring& options, const Where& where = Where::current())
{
    const std::optional<std::wstring> quiet = AsText(EntryValue(L"QuietUninstallString"));
    if (!quiet) throw Failure("the uninstall entry has no QuietUninstallString", where);
    const DWORD code = RunToEnd(*quiet + options, where);
    if (code != 0) throw Failure("the uninstaller ended with " + std::to_string(code), where);
    if (!WaitUntil([] { return !Exists(ProgramFolder()); }, 60s))
        throw Failure("the uninstaller's folder " + Narrow(ProgramFolder()) + " is still there after 60 s", where);
}

// Puts back the active screen saver of the test prefix, and removes whatever
// a failed test left installed.
class DesktopScope {
public:
    DesktopScope() : saver_(ReadValue(kDesktopKey, L"SCRNSAVE.EXE")), active_(ReadValue(kDesktopKey, L"ScreenSaveActive"))
    {
    }
    ~DesktopScope()
    {
        Restore(L"SCRNSAVE.EXE", saver_);
        Restore(L"ScreenSaveActive", active_);
        DeleteFileW(ExpectedSaverPath().c_str());
        DeleteFileW((ProgramFolder() + L"\\uninstall.exe").c_str());
        RemoveDirectoryW(ProgramFolder().c_str());
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0);
    }

private:
    static void Restore(const wchar_t* name, const std::optional<RegValue>& value)
    {
        if (value)
            WriteValue(kDesktopKey, name, value->type, value->data);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, name);
    }
    std::optional<RegValue> saver_, active_;
};

class Installer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Exists(installerPath)) << Narrow(installerPath);
        ASSERT_FALSE(Exists(saver)) << Narrow(saver) << " is there before the test";
        ASSERT_FALSE(EntryExists()) << "the uninstall entry is there before the test";
        settings.SetDword(L"TileWidth", 48);  // the user's settings
        WriteValue(kDesktopKey, L"SCRNSAVE.EXE", REG_SZ, Utf16Bytes(kOtherSaver));
    }

    DesktopScope desktop;
    RegistryScope settings;
    const std::wstring saver = ExpectedSaverPath();
    const std::wstring uninstaller = ProgramFolder() + L"\\uninstall.exe";
};

TEST_F(Installer, SilentInstallMakesVelantoTheSaverAndUninstallUndoesIt)
{
    ASSERT_EQ(RunToEnd(L"\"" + installerPath + L"\" /S"), 0u);

    EXPECT_TRUE(Exists(saver)) << Narrow(saver);
    EXPECT_TRUE(Contents(saver) == Contents(SaverPath())) << Narrow(saver) << " is not this build's velanto.scr";
    if (sizeof(void*) == 8) {  // not the folder a 32-bit installer would write into unless told otherwise
        EXPECT_FALSE(Exists(SystemFolder(GetSystemWow64DirectoryW) + L"\\velanto.scr"));
    }
    EXPECT_TRUE(Exists(uninstaller)) << Narrow(uninstaller);

    const DWORD sizeKiB = static_cast<DWORD>((Contents(saver).size() + Contents(uninstaller).size() + 1023) / 1024);
    const struct {
        const wchar_t* name;
        RegValue expected;
    } rows[] = {
        {L"DisplayName", Sz(L"Velanto")},
        {L"DisplayVersion", Sz(L"1.02")},
        {L"Publisher", Sz(L"Velanto")},
        {L"DisplayIcon", Sz(saver + L",0")},
        {L"UninstallString", Sz(L"\"" + uninstaller + L"\"")},
        {L"QuietUninstallString", Sz(L"\"" + uninstaller + L"\" /S")},
        {L"NoModify", Dword(1)},
        {L"NoRepair", Dword(1)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EntryValue(row.name), row.expected) << "uninstall entry value " << Narrow(row.name);
    const std::optional<RegValue> size = EntryValue(L"EstimatedSize");
    ASSERT_TRUE(size && size->type == REG_DWORD) << testing::PrintToString(size);
    const DWORD estimated = *reinterpret_cast<const DWORD*>(size->data.data());
    EXPECT_THAT(estimated, testing::AllOf(testing::Ge(sizeKiB - 1), testing::Le(sizeKiB + 1)))
        << "EstimatedSize in KiB; the files take " << sizeKiB;

    EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), saver);
    EXPECT_EQ(DesktopText(L"ScreenSaveActive"), L"1");

    UninstallSilently(L"");

    EXPECT_FALSE(Exists(saver)) << Narrow(saver);
    EXPECT_FALSE(Exists(uninstaller)) << Narrow(uninstaller);
    EXPECT_FALSE(EntryExists()) << "the uninstall entry is still there";
    EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), std::nullopt) << "the active screen saver is not reset";
    EXPECT_EQ(DesktopText(L"ScreenSaveActive"), L"0") << "the screen saver is still on, with none chosen";
    EXPECT_EQ(settings.ReadDword(L"TileWidth"), 48u) << "the user's settings are gone";
}

TEST_F(Installer, SilentOptionsKeepTheOtherSaverAndRemoveTheSettings)
{
    ASSERT_EQ(RunToEnd(L"\"" + installerPath + L"\" /S /NOACTIVATE"), 0u);
    EXPECT_TRUE(Exists(saver)) << Narrow(saver);
    EXPECT_TRUE(EntryExists()) << "no uninstall entry";
    EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), kOtherSaver);

    UninstallSilently(L" /REMOVESETTINGS");

    EXPECT_FALSE(Exists(saver)) << Narrow(saver);
    EXPECT_FALSE(EntryExists()) << "the uninstall entry is still there";
    EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), kOtherSaver) << "another screen saver must stay the active one";
    EXPECT_FALSE(settings.KeyExists()) << "the settings are still there";
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velanto", 0, KEY_READ, &key), ERROR_SUCCESS)
        << "HKCU\\Software\\Velanto is still there";
    if (key) RegCloseKey(key);
}

}  // namespace
