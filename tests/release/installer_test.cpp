// The installer of this build, run silently as an administrator's script
// would: where the screen saver lands, the licence notices beside the
// uninstaller, the entry in the list of installed programs, the active
// screen saver, and what the silent uninstall takes away and what it leaves.
// Then an update over a velanto.scr in use, and its wizard, driven as a user
// would, for the account logged on at the desktop and for another one.
//
// The installer of the x64 build holds the x64 saver only and puts it into
// the real System32 of a 64-bit Windows (it is a 64-bit program itself, as the
// Wine here runs no 32-bit code; the released installer is a 32-bit one).
// That of the x86 build puts the x86 saver into System32 of a 32-bit Windows
// and into SysWOW64 of a 64-bit one.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

const std::wstring installerPath = L"" INSTALLER_PATH;
const std::wstring noticesPath = L"" NOTICES_PATH;  // LIZENZEN.txt of this build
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
    if (!GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH))
        GetEnvironmentVariableW(L"ProgramFiles", path, MAX_PATH);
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

RegValue Sz(std::wstring_view text)
{
    return RegValue{REG_SZ, Utf16Bytes(text)};
}
RegValue Dword(DWORD value)
{
    return RegValue{REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4)};
}

std::optional<std::wstring> AsText(const std::optional<RegValue>& value)
{
    if (!value || value->type != REG_SZ) return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / 2);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

std::optional<std::wstring> DesktopText(const wchar_t* name)
{
    return AsText(ReadValue(kDesktopKey, name));
}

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
    DesktopScope()
        : saver_(ReadValue(kDesktopKey, L"SCRNSAVE.EXE")), active_(ReadValue(kDesktopKey, L"ScreenSaveActive"))
    {
    }
    ~DesktopScope()
    {
        Restore(L"SCRNSAVE.EXE", saver_);
        Restore(L"ScreenSaveActive", active_);
        DeleteFileW(ExpectedSaverPath().c_str());
        DeleteFileW((ProgramFolder() + L"\\uninstall.exe").c_str());
        DeleteFileW((ProgramFolder() + L"\\LIZENZEN.txt").c_str());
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
    const std::wstring notices = ProgramFolder() + L"\\LIZENZEN.txt";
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
    // The licences of the libraries inside velanto.scr come with every copy of it.
    EXPECT_TRUE(Exists(notices)) << Narrow(notices);
    EXPECT_TRUE(Contents(notices) == Contents(noticesPath)) << Narrow(notices) << " is not this build's notices";

    // Each file in whole KiB, rounded up, as files take space on a disk:
    // with three of them, rounding their sum could miss by 2 KiB.
    const auto kib = [](size_t bytes) { return static_cast<DWORD>((bytes + 1023) / 1024); };
    const DWORD sizeKiB =
        kib(Contents(saver).size()) + kib(Contents(uninstaller).size()) + kib(Contents(notices).size());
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
    EXPECT_FALSE(Exists(notices)) << Narrow(notices);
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

//--- Updating a velanto.scr in use -------------------------------------------------

// What an update meets: the installed file, which differs from this build's.
std::vector<std::uint8_t> OlderSaver()
{
    std::string bytes = Contents(SaverPath()) + "an older velanto.scr";
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool SamePath(std::wstring a, std::wstring b)
{
    for (std::wstring* text : {&a, &b})
        for (wchar_t& c : *text)
            c = static_cast<wchar_t>(std::towlower(c));
    return a == b;
}

// A file operation that Windows carries out at the next restart
// (PendingFileRenameOperations): `to` empty deletes `from`.
struct PendingRename {
    std::wstring from, to;
    bool replace = false;  // "!": an existing `to` is replaced
};

constexpr const wchar_t* kSessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kPendingRenames = L"PendingFileRenameOperations";

std::optional<RegValue> PendingRenamesValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return std::nullopt;
    RegValue value;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, kPendingRenames, nullptr, &value.type, nullptr, &size);
    value.data.resize(size);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key, kPendingRenames, nullptr, &value.type, value.data.data(), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::vector<PendingRename> PendingRenames()
{
    std::vector<std::wstring> texts;
    if (const std::optional<RegValue> value = PendingRenamesValue()) {
        const auto* chars = reinterpret_cast<const wchar_t*>(value->data.data());
        const size_t count = value->data.size() / 2;
        // Pairs of texts, each ended by a zero; an empty text is a target too.
        for (size_t at = 0; at < count;) {
            size_t end = at;
            while (end < count && chars[end])
                ++end;
            texts.emplace_back(chars + at, end - at);
            at = end + 1;
        }
    }
    auto path = [](std::wstring text) {
        if (text.starts_with(L"\\??\\")) text.erase(0, 4);
        return text;
    };
    std::vector<PendingRename> renames;
    for (size_t k = 0; k + 1 < texts.size(); k += 2) {
        PendingRename rename{path(texts[k]), texts[k + 1], false};
        if (rename.to.starts_with(L"!")) {
            rename.replace = true;
            rename.to.erase(0, 1);
        }
        rename.to = path(rename.to);
        renames.push_back(rename);
    }
    return renames;
}

// Those that touch the saver's folder (an uninstaller's copy of itself in
// %TEMP% waits for the restart too).
std::vector<PendingRename> PendingRenamesOfTheSaversFolder()
{
    std::wstring folder = ExpectedSaverPath();
    folder.erase(folder.rfind(L'\\') + 1);
    auto inFolder = [&](const std::wstring& path) { return SamePath(path.substr(0, folder.size()), folder); };
    std::vector<PendingRename> renames;
    for (const PendingRename& rename : PendingRenames())
        if (inFolder(rename.from) || inFolder(rename.to)) renames.push_back(rename);
    return renames;
}

void PrintTo(const PendingRename& rename, std::ostream* out)
{
    *out << Narrow(rename.from) << (rename.replace ? " replaces " : " -> ") << Narrow(rename.to);
}

// Windows' restart as far as the files go: Wine's wineboot -r carries out the
// pending renames.
void Restart(const Where& where = Where::current())
{
    const DWORD code = RunToEnd(L"wineboot.exe -r", where);
    if (code != 0) throw Failure("wineboot -r ended with " + std::to_string(code), where);
}

// Puts back the pending renames as they were, and removes the files in the
// saver's folder that the test left waiting for a restart.
class PendingRenamesScope {
public:
    PendingRenamesScope() : before_(PendingRenamesValue()) {}
    PendingRenamesScope(const PendingRenamesScope&) = delete;
    PendingRenamesScope& operator=(const PendingRenamesScope&) = delete;
    ~PendingRenamesScope()
    {
        for (const PendingRename& rename : PendingRenamesOfTheSaversFolder())
            if (!SamePath(rename.from, ExpectedSaverPath())) DeleteFileW(rename.from.c_str());
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return;
        if (before_)
            RegSetValueExW(key, kPendingRenames, 0, before_->type, before_->data.data(),
                           static_cast<DWORD>(before_->data.size()));
        else
            RegDeleteValueW(key, kPendingRenames);
        RegCloseKey(key);
    }

private:
    std::optional<RegValue> before_;
};

// Keeps a file in use while it lives, as other programs do.
class FileInUse {
public:
    enum class Way {
        OpenWithoutSharing,  // any program that reads it, sharing it for reading only
        LoadedAsImage,       // read for its resources, as a screen saver's name is
        Running,             // the little preview of Windows' screen-saver settings
    };

    FileInUse(const std::wstring& path, Way way, const Where& where = Where::current())
    {
        switch (way) {
            case Way::OpenWithoutSharing:
                file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                if (file_ == INVALID_HANDLE_VALUE) throw Failure("cannot open " + Narrow(path), where);
                break;
            case Way::LoadedAsImage:
                module_ =
                    LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
                if (!module_)
                    throw Failure("cannot load " + Narrow(path) + ": " + test_support::LastErrorText(), where);
                break;
            case Way::Running:
                host_ = CreateWindowExW(0, L"Static", L"Vorschau", WS_POPUP | WS_VISIBLE, 40, 40, 152, 112, nullptr,
                                        nullptr, nullptr, nullptr);
                preview_.emplace(path, L"/p " + std::to_wstring(reinterpret_cast<std::intptr_t>(host_)), where);
                if (!ExpectNothingFor(
                        500ms, "the preview ends", [&] { return !preview_->Running(); }, where))
                    throw Failure("the preview of " + Narrow(path) + " does not run", where);
                break;
        }
    }
    FileInUse(const FileInUse&) = delete;
    FileInUse& operator=(const FileInUse&) = delete;
    ~FileInUse() { Release(); }

    void Release()
    {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
        if (host_) DestroyWindow(host_);  // the preview ends with its window
        host_ = nullptr;
        if (preview_ && !preview_->WaitExit(5s)) preview_->Kill();
        preview_.reset();
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HMODULE module_ = nullptr;
    HWND host_ = nullptr;
    std::optional<SaverProcess> preview_;
};

// A file in use is replaced all the same: at once where it can be renamed
// (the old one goes at the next restart), else at the next restart, which the
// exit code 3010 asks for. Either way the restart leaves this build's file
// alone in the system folder.
TEST_F(Installer, SilentUpdateOfAFileInUseReplacesItNowOrAtTheNextRestart)
{
    using Way = FileInUse::Way;
    const struct {
        const char* label;
        Way way;
        bool waitsForRestart;
    } rows[] = {
        {"open without sharing", Way::OpenWithoutSharing, true},
        {"loaded as an image", Way::LoadedAsImage, false},
        {"running", Way::Running, false},
    };
    const std::string newSaver = Contents(SaverPath());
    const std::vector<std::uint8_t> older = OlderSaver();
    const std::string olderText(older.begin(), older.end());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        PendingRenamesScope pending;
        test_support::WriteFileBytes(saver, older);
        FileInUse inUse(saver, row.way);

        EXPECT_EQ(RunToEnd(L"\"" + installerPath + L"\" /S"), row.waitsForRestart ? 3010u : 0u);
        EXPECT_TRUE(EntryExists()) << "no uninstall entry";
        EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), saver);
        const std::vector<PendingRename> renames = PendingRenamesOfTheSaversFolder();
        ASSERT_EQ(renames.size(), 1u) << testing::PrintToString(renames);
        const PendingRename& rename = renames[0];
        if (row.waitsForRestart) {
            EXPECT_TRUE(Contents(saver) == olderText) << "the file in use changed";
            EXPECT_TRUE(SamePath(rename.to, saver) && rename.replace) << testing::PrintToString(rename);
            EXPECT_TRUE(Contents(rename.from) == newSaver) << Narrow(rename.from) << " is not this build's velanto.scr";
        } else {
            EXPECT_TRUE(Contents(saver) == newSaver) << "not replaced at once";
            EXPECT_TRUE(rename.to.empty()) << testing::PrintToString(rename);
            EXPECT_TRUE(Contents(rename.from) == olderText) << Narrow(rename.from) << " is not the old velanto.scr";
        }

        inUse.Release();
        Restart();
        EXPECT_TRUE(Contents(saver) == newSaver) << "after the restart";
        EXPECT_FALSE(Exists(rename.from)) << Narrow(rename.from) << " is left after the restart";
        EXPECT_THAT(PendingRenamesOfTheSaversFolder(), testing::IsEmpty());

        UninstallSilently(L"");
        EXPECT_FALSE(Exists(saver)) << Narrow(saver);
    }
}

//--- The wizard ------------------------------------------------------------------

// The installer's wizard, driven as a user would. Each page is a dialog inside
// its window; the controls are found by their texts ("&" included).
class Wizard {
public:
    explicit Wizard(const Where& where = Where::current())
        : process(installerPath, L"", where),
          window(process.WaitForWindow(ByTitle(L"Installation von Velanto").Visible(), 30s, where))
    {
    }

    // The texts of the window's visible controls: the page's and the buttons.
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (HWND control : Controls())
            texts.push_back(DescribeWindow(control).title);
        return texts;
    }
    HWND Control(std::wstring_view text) const
    {
        for (HWND control : Controls())
            if (DescribeWindow(control).title == text) return control;
        return nullptr;
    }
    bool Checked(std::wstring_view text) const { return SendMessageW(Control(text), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Waits until a control shows a text that holds `part`.
    void WaitForText(std::wstring_view part, const Where& where = Where::current())
    {
        auto shown = [&] {
            for (const std::wstring& text : Texts())
                if (text.find(part) != std::wstring::npos) return true;
            return false;
        };
        if (!WaitUntil(shown, 30s))
            throw Failure(
                "the installer shows no \"" + Narrow(part) + "\"; it shows " + testing::PrintToString(Texts()), where);
    }
    // Clicks a check box and waits until its tick has changed.
    void Click(std::wstring_view text, const Where& where = Where::current())
    {
        HWND control = Control(text);
        if (!control) throw Failure("no control \"" + Narrow(text) + "\" in " + testing::PrintToString(Texts()), where);
        const bool before = Checked(text);
        Post(control, BM_CLICK, 0, 0, where);
        WaitFor(
            "the tick of \"" + Narrow(text) + "\" changed", [&] { return Checked(text) != before; }, kPatience, {},
            where);
    }
    // "Weiter >", "Installieren", "Fertig stellen": the button of the next step.
    void Next(const Where& where = Where::current()) { Post(GetDlgItem(window, IDOK), BM_CLICK, 0, 0, where); }

    SaverProcess process;
    HWND window;

private:
    static BOOL CALLBACK CollectVisible(HWND control, LPARAM list)
    {
        if (IsWindowVisible(control)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(control);
        return TRUE;
    }
    std::vector<HWND> Controls() const
    {
        std::vector<HWND> controls;
        EnumChildWindows(window, CollectVisible, reinterpret_cast<LPARAM>(&controls));
        return controls;
    }
};

// The welcome page, then the options page.
void ToTheOptions(Wizard& wizard)
{
    wizard.WaitForText(L"Willkommen");
    wizard.Next();
    wizard.WaitForText(L"Velanto wird nach");
}

constexpr wchar_t kUseIt[] = L"&Velanto als Bildschirmschoner verwenden";
constexpr wchar_t kOpenSettings[] = L"&Danach die Einstellungen für den Bildschirmschoner öffnen";

// The wizard's restart page, when the file in use waits for the restart.
TEST_F(Installer, WizardOverAFileInUseSaysThatARestartCompletesTheUpdate)
{
    PendingRenamesScope pending;
    test_support::WriteFileBytes(saver, OlderSaver());
    FileInUse inUse(saver, FileInUse::Way::OpenWithoutSharing);

    Wizard wizard;
    ToTheOptions(wizard);
    wizard.Click(kOpenSettings);  // Wine has no screen-saver settings to open
    wizard.Next();
    wizard.WaitForText(L"beim nächsten Neustart von Windows. Erst dann ist die Aktualisierung abgeschlossen.");
    EXPECT_TRUE(wizard.Checked(L"Später selbst neu starten")) << "a restart now is the user's choice, not the default";
    EXPECT_FALSE(wizard.Checked(L"Jetzt neu starten"));
    wizard.Next();
    EXPECT_EQ(wizard.process.WaitExit(30s), 3010u);
    EXPECT_THAT(PendingRenamesOfTheSaversFolder(), testing::SizeIs(1));
}

// An administrator's password typed in by a standard user runs the installer
// as that administrator: its two choices would act on the administrator's
// account. (Wine knows one account; the test names another as the desktop's
// to the installer of the build tree, see installer/velanto.nsi.)
TEST_F(Installer, WizardOffersTheChoicesOnlyToTheAccountAtTheDesktop)
{
    const struct {
        const char* label;
        const wchar_t* desktopAccount;  // nullptr: the session's own
    } rows[] = {
        {"the installing account is the desktop's", nullptr},
        {"another account is at the desktop", L"ANDERER-PC\\Benutzerin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SetEnvironmentVariableW(L"VELANTO_TEST_DESKTOP_ACCOUNT", row.desktopAccount);
        struct Unset {
            ~Unset() { SetEnvironmentVariableW(L"VELANTO_TEST_DESKTOP_ACCOUNT", nullptr); }
        } unset;
        WriteValue(kDesktopKey, L"SCRNSAVE.EXE", REG_SZ, Utf16Bytes(kOtherSaver));

        Wizard wizard;
        ToTheOptions(wizard);
        if (!row.desktopAccount) {
            EXPECT_TRUE(wizard.Checked(kUseIt)) << testing::PrintToString(wizard.Texts());
            EXPECT_TRUE(wizard.Checked(kOpenSettings)) << testing::PrintToString(wizard.Texts());
            wizard.Click(kOpenSettings);  // Wine has no screen-saver settings to open
        } else {
            EXPECT_EQ(wizard.Control(kUseIt), nullptr) << "offered to another account";
            EXPECT_EQ(wizard.Control(kOpenSettings), nullptr) << "offered to another account";
            wizard.WaitForText(L"angemeldet ist aber „ANDERER-PC\\Benutzerin“");
            wizard.WaitForText(L"„Einstellungen > Personalisierung > Sperrbildschirm > Bildschirmschoner“");
        }
        wizard.Next();
        wizard.WaitForText(L"ist installiert");
        wizard.Next();
        EXPECT_EQ(wizard.process.WaitExit(30s), 0u);
        EXPECT_TRUE(Exists(saver)) << Narrow(saver);
        EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), row.desktopAccount ? std::wstring(kOtherSaver) : saver)
            << "the active screen saver of the installing account";

        UninstallSilently(L"");
    }
}

}  // namespace
