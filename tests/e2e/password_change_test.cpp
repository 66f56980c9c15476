// The password change (/a): the saver hands it to PwdChangePasswordA of the
// system's mpr.dll. A stand-in for that library (tests/doubles/mpr) takes the
// place of C:\windows\system32\mpr.dll in the test prefix while a test runs
// and writes down what the saver did with it: loaded, called with which
// arguments, released.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace e2e;
using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

namespace {

const char kLoaded[] = "loaded";
const char kReleased[] = "released by FreeLibrary";

std::string CallLine(long long owner)
{
    return "PwdChangePasswordA provider=\"SCRSAVE\" owner=" + std::to_string(owner) + " reserved=0,0";
}

std::wstring WindowsPath(const char* path)
{
    std::wstring wide(path, path + std::char_traits<char>::length(path));
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

// An environment variable of this process (and so of the saver started from
// it), put back as it was on destruction.
class ScopedVariable {
public:
    ScopedVariable(std::wstring name, const std::wstring& value) : name_(std::move(name))
    {
        wchar_t old[4096];
        const DWORD length = GetEnvironmentVariableW(name_.c_str(), old, 4096);
        if (length > 0 && length < 4096) old_ = old;
        SetEnvironmentVariableW(name_.c_str(), value.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

std::wstring SystemMprPath()
{
    wchar_t directory[MAX_PATH];
    GetSystemDirectoryW(directory, MAX_PATH);
    return std::wstring(directory) + L"\\mpr.dll";
}

// Wine's load order for mpr.dll in programs named velanto.scr (Wine reads it
// from HKCU\Software\Wine\AppDefaults\<program>\DllOverrides at their
// start; its own mpr.dll is preferred otherwise). Put back on destruction.
class MprLoadOrder {
public:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\velanto.scr\\DllOverrides";

    explicit MprLoadOrder(const wchar_t* order, const Where& where = Where::current()) : old_(ReadValue(kKey, L"mpr"))
    {
        WriteValue(kKey, L"mpr", REG_SZ, Utf16Bytes(order), where);
    }
    MprLoadOrder(const MprLoadOrder&) = delete;
    MprLoadOrder& operator=(const MprLoadOrder&) = delete;
    ~MprLoadOrder()
    {
        if (old_) {
            WriteValue(kKey, L"mpr", old_->type, old_->data);
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        RegDeleteValueW(key, L"mpr");
        DWORD subkeys = 0, values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        if (subkeys == 0 && values == 0) {
            RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
            RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\velanto.scr");
        }
    }

private:
    std::optional<RegValue> old_;
};

// Puts `replacement` in the place of the system directory's mpr.dll and
// makes the saver prefer it to Wine's own (load order `order`). The original
// is kept beside it and put back on destruction; one left behind by a run
// that died is put back first.
class SystemMprReplaced {
public:
    SystemMprReplaced(const std::wstring& replacement, const wchar_t* order, const Where& where = Where::current())
        : path_(SystemMprPath()), backup_(path_ + L".velanto-test-backup"), loadOrder_(order, where)
    {
        if (GetFileAttributesW(backup_.c_str()) != INVALID_FILE_ATTRIBUTES) Restore();
        if (!CopyFileW(path_.c_str(), backup_.c_str(), FALSE))
            throw Failure("cannot back up " + Narrow(path_) + ", error " + std::to_string(GetLastError()), where);
        if (!CopyFileW(replacement.c_str(), path_.c_str(), FALSE)) {
            const DWORD error = GetLastError();
            Restore();
            throw Failure(
                "cannot copy " + Narrow(replacement) + " to " + Narrow(path_) + ", error " + std::to_string(error),
                where);
        }
    }
    SystemMprReplaced(const SystemMprReplaced&) = delete;
    SystemMprReplaced& operator=(const SystemMprReplaced&) = delete;
    ~SystemMprReplaced() { Restore(); }

private:
    void Restore()
    {
        CopyFileW(backup_.c_str(), path_.c_str(), FALSE);
        DeleteFileW(backup_.c_str());
    }

    std::wstring path_;
    std::wstring backup_;
    MprLoadOrder loadOrder_;
};

// What the stand-in wrote down, one entry a line.
class MprLog {
public:
    MprLog() : variable_(L"VELANTO_MPR_LOG", Path()) {}
    std::wstring Path() const { return folder_.File(L"mpr.log"); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in{std::filesystem::path(Path())};
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    TempFolder folder_;
    ScopedVariable variable_;
};

const std::wstring kDouble = WindowsPath(MPR_DOUBLE);
const std::wstring kDoubleWithoutEntry = WindowsPath(MPR_DOUBLE_WITHOUT_CHANGE);

// This process's current folder (inherited by the saver) for a while.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& path)
    {
        GetCurrentDirectoryW(MAX_PATH, old_);
        SetCurrentDirectoryW(path.c_str());
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder() { SetCurrentDirectoryW(old_); }

private:
    wchar_t old_[MAX_PATH] = L"";
};

// The last-resort box: "Exception <class> in Modul velanto.scr bei <address>."
// and the message with its full stop below.
testing::AssertionResult IsLastResortText(const std::wstring& text, std::wstring_view className,
                                          std::wstring_view message)
{
    const std::wstring head = L"Exception " + std::wstring(className) + L" in Modul velanto.scr bei ";
    const std::wstring tail = L".\n" + std::wstring(message);
    if (text.starts_with(head) && text.ends_with(tail) && text.size() > head.size() + tail.size())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the box says \"" << Narrow(text) << "\"; expected \"" << Narrow(head)
                                       << "<address>" << Narrow(tail) << "\"";
}

}  // namespace

TEST(PasswordChange, CallsTheSystemDialogForScrsaveWithTheOwnerFromTheSecondArgument)
{
    SystemMprReplaced mpr(kDouble, L"native,builtin");
    struct Case {
        const wchar_t* arguments;
        long long owner;
    };
    for (const Case& c : {Case{L"/a 123", 123}, Case{L"-A $1c8", 456}, Case{L"a:5 77", 77}}) {
        SCOPED_TRACE(Narrow(c.arguments));
        MprLog log;
        SaverProcess saver(c.arguments);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        EXPECT_THAT(log.Lines(), ElementsAre(kLoaded, CallLine(c.owner), kReleased));
        EXPECT_THAT(saver.WindowsShown(), IsEmpty());
    }
}

TEST(PasswordChange, IgnoresARunningSaverOrSettingsDialog)
{
    SystemMprReplaced mpr(kDouble, L"native,builtin");
    RunningInstance running;
    MprLog log;
    SaverProcess saver(L"/a 123");
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    EXPECT_THAT(log.Lines(), ElementsAre(kLoaded, CallLine(123), kReleased));
}

// Each failure is reported by the last-resort box, after the library was
// released, without the dialog, and ends with exit code 1.
TEST(PasswordChange, FailuresAreReportedAfterTheLibraryWasReleased)
{
    struct Case {
        const char* label;
        const std::wstring& library;
        const wchar_t* arguments;
        const wchar_t* className;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"owner in the colon form only", kDouble, L"/a:123", L"EConvertError", L"'' ist kein gültiger Integerwert."},
        {"no owner", kDouble, L"/a", L"EConvertError", L"'' ist kein gültiger Integerwert."},
        {"owner no number", kDouble, L"/a 12x", L"EConvertError", L"'12x' ist kein gültiger Integerwert."},
        {"no entry", kDoubleWithoutEntry, L"/a 123", L"Exception",
         L"Function PwdChangePasswordA in mpr.dll not found."},
        {"no entry beats no owner", kDoubleWithoutEntry, L"/a:123", L"Exception",
         L"Function PwdChangePasswordA in mpr.dll not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SystemMprReplaced mpr(c.library, L"native,builtin");
        MprLog log;
        SaverProcess saver(c.arguments);
        MessageBoxWindow box = saver.WaitForMessageBox(L"Anwendungsfehler", kPatience);
        EXPECT_TRUE(IsLastResortText(box.Text(), c.className, c.message));
        EXPECT_THAT(saver.WindowsShown(), ElementsAre(Field(&WindowInfo::hwnd, box.Hwnd())));
        EXPECT_THAT(log.Lines(), ElementsAre(kLoaded, kReleased)) << "while the box is open";
        box.PressOk(kPatience);
        EXPECT_EQ(saver.WaitExit(kPatience), 1u);
    }
}

TEST(PasswordChange, LibraryThatCannotBeLoadedIsReported)
{
    TempFolder folder;
    const std::wstring broken = folder.File(L"mpr.dll");
    std::ofstream(std::filesystem::path(broken)) << "not a library";
    SystemMprReplaced mpr(broken, L"native");  // no falling back to Wine's own

    SaverProcess saver(L"/a 123");
    MessageBoxWindow box = saver.WaitForMessageBox(L"Anwendungsfehler", kPatience);
    EXPECT_TRUE(IsLastResortText(box.Text(), L"Exception", L"Error accessing mpr.dll."));
    box.PressOk(kPatience);
    EXPECT_EQ(saver.WaitExit(kPatience), 1u);
}

// A planted mpr.dll in the program's folder or the current folder would run
// inside the saver: only the system directory's is loaded.
TEST(PasswordChange, IgnoresAnMprDllBesideTheProgramOrInTheCurrentFolder)
{
    TempFolder folder;
    const std::wstring program = folder.File(L"velanto.scr");
    ASSERT_TRUE(CopyFileW(SaverPath().c_str(), program.c_str(), FALSE)) << "error " << GetLastError();
    ASSERT_TRUE(CopyFileW(kDouble.c_str(), folder.File(L"mpr.dll").c_str(), FALSE)) << "error " << GetLastError();
    MprLoadOrder nativeFirst(L"native,builtin");
    MprLog log;

    std::optional<DWORD> exitCode;
    {
        CurrentFolder current(folder.Path());
        SaverProcess saver(program, L"/a 123");
        exitCode = saver.WaitExit(kPatience);
    }
    EXPECT_EQ(exitCode, 0u);
    EXPECT_THAT(log.Lines(), IsEmpty()) << "the planted library was loaded";
}
