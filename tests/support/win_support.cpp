/*
 * Carries the Windows suites' failures, files and child processes over plain Win32 calls. A step
 * that cannot succeed throws Failure with the caller's source location, and the destructors of
 * TempFolder and ChildProcess then clean up while the stack unwinds. Error codes are read straight
 * after the call that failed, because later calls may overwrite them.
 */
#include "tests/support/win_support.h"

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace test_support {

namespace {

std::string FileName(const char* path)
{
    std::string_view p(path);
    const auto slash = p.find_last_of("/\\");
    // Both separators count: "tests\win/a.cpp" gives "a.cpp", and a path without any is kept
    // whole.
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

Failure::Failure(const std::string& what, const Where& where)
    : std::runtime_error(FileName(where.file_name()) + ":" + std::to_string(where.line()) + ": " + what)
{
}

std::string Narrow(std::wstring_view text)
{
    // WideCharToMultiByte fails on a length of 0, so empty text never reaches it.
    if (text.empty()) return {};
    // The first call only measures. With an explicit length no terminator is needed or counted,
    // which suits a view: "ü" is one wide character and gives size 2.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string LastErrorText(DWORD error)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence LocalFree below. Inserts are ignored because no
    // arguments are passed for placeholders such as %1. The buffer stays null when the code has no
    // text, and only "error N" is returned then.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? buffer : L"";
    LocalFree(buffer);
    // System messages end in a line break, which would split the failure's text.
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    return "error " + std::to_string(error) + (text.empty() ? "" : " (" + Narrow(text) + ")");
}

void HandleMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void WriteFileBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes, const Where& where)
{
    auto open = [&] {
        // Share mode 0 makes the open fail with ERROR_SHARING_VIOLATION while another handle to
        // the file is open, and keeps readers out until the bytes are complete.
        return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const ULONGLONG end = GetTickCount64() + kPatience.count();
    HANDLE file = open();
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // Held by a reader: tried again as soon as it may have let go.
    while (file == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION && GetTickCount64() < end) {
        Sleep(1);
        file = open();
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (file == INVALID_HANDLE_VALUE)
        throw Failure("cannot create " + Narrow(path) + ": " + LastErrorText(error) +
                          (error == ERROR_SHARING_VIOLATION
                               ? " (still open elsewhere after " + std::to_string(kPatience.count()) + " ms)"
                               : ""),
                      where);
    DWORD written = 0;
    // A short write counts as a failure too.
    const bool wrote =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    // Taken before CloseHandle, which may change the last error; the handle is closed before the
    // throw so that it does not leak.
    const std::string writeError = wrote ? "" : LastErrorText();
    CloseHandle(file);
    if (!wrote) throw Failure("cannot write " + Narrow(path) + ": " + writeError, where);
}

//--- TempFolder ------------------------------------------------------------------

TempFolder::TempFolder(std::wstring_view prefix, const Where& where)
{
    static int counter = 0;
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // A result above MAX_PATH is the size the buffer would have needed, not a length written.
    if (length == 0 || length > MAX_PATH) throw Failure("no temp folder: " + LastErrorText(), where);
    // GetTempPathW ends its path with a backslash, so the prefix follows directly. In process 1234
    // the first folder with the default prefix is velanto-test-1234-1.
    path_ = std::wstring(temp) + std::wstring(prefix) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);  // left by an earlier process of the same id
    // Fails if the folder still exists, so leftovers that could not be removed show here and not
    // inside a test.
    if (!CreateDirectoryW(path_.c_str(), nullptr))
        throw Failure("cannot create " + Narrow(path_) + ": " + LastErrorText(), where);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The overload with an error code does not throw for a file that cannot be deleted, which in a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::wstring TempFolder::File(std::wstring_view name) const
{
    return path_ + L"\\" + std::wstring(name);
}

std::wstring TempFolder::Write(std::wstring_view name, const std::vector<std::uint8_t>& bytes, const Where& where) const
{
    std::wstring path = File(name);
    WriteFileBytes(path, bytes, where);
    return path;
}

std::wstring TempFolder::MakeFolder(std::wstring_view name, const Where& where) const
{
    std::wstring path = File(name);
    if (!CreateDirectoryW(path.c_str(), nullptr))
        throw Failure("cannot create " + Narrow(path) + ": " + LastErrorText(), where);
    return path;
}

//--- ChildProcess ----------------------------------------------------------------

ChildProcess::ChildProcess(const std::wstring& program, std::wstring commandLine, DWORD flags, const Where& where)
    : commandLine_(std::move(commandLine))
{
    std::wstring writable = commandLine_;  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Wine reports ERROR_INTERNAL_ERROR when the new process ended while its
    // loader was still starting it; seen once here over many runs of the
    // suites. Such a start is tried again, and said.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program.empty() ? nullptr : program.c_str(), writable.data(), nullptr, nullptr, FALSE, flags,
                           nullptr, nullptr, &startup, &info_))
            return;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3)
            throw Failure("cannot start " + Narrow(commandLine_) + ": " + LastErrorText(error), where);
        std::fprintf(stderr, "starting %s failed with ERROR_INTERNAL_ERROR; trying again\n",
                     Narrow(commandLine_).c_str());
        Sleep(100);
        // Copied afresh, as the failed call may have altered the buffer.
        writable = commandLine_;
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : commandLine_(std::move(other.commandLine_)), info_(std::exchange(other.info_, {}))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // Without this check a self-move would kill the process it is meant to keep. The process owned
    // so far is ended first, while its handle is still open.
    if (this != &other) {
        Kill();
        Release();
        commandLine_ = std::move(other.commandLine_);
        info_ = std::exchange(other.info_, {});
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    Kill();
    Release();
}

void ChildProcess::Resume() const
{
    if (info_.hThread) ResumeThread(info_.hThread);
}

bool ChildProcess::Running() const
{
    // A process handle is signalled once the process ends, so a wait of 0 ms only asks. After
    // Release the handle is null and the answer is false.
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::ExitCode() const
{
    DWORD code = 0;
    // Running is asked first because GetExitCodeProcess also succeeds for a live process, giving
    // STILL_ACTIVE (259) as if it were an exit code.
    if (!info_.hProcess || Running() || !GetExitCodeProcess(info_.hProcess, &code)) return std::nullopt;
    return code;
}

std::optional<DWORD> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (info_.hProcess) WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count()));
    // The wait's own result is not needed: ExitCode looks again and gives nullopt if the process
    // still runs.
    return ExitCode();
}

void ChildProcess::Kill()
{
    if (!Running()) return;
    TerminateProcess(info_.hProcess, 1);
    // TerminateProcess only starts the ending, so the wait lets the process go before the caller
    // continues.
    WaitForSingleObject(info_.hProcess, 5000);
}

void ChildProcess::Release()
{
    if (info_.hThread) CloseHandle(info_.hThread);
    if (info_.hProcess) CloseHandle(info_.hProcess);
    // Cleared handles make a later Kill or Release do nothing, which is how a process let go
    // survives the destructor.
    info_ = {};
}

std::vector<std::uint8_t> BuiltInPictureBytes()
{
    HRSRC info = FindResourceW(nullptr, L"VELANTO", MAKEINTRESOURCEW(10));
    // Resource memory belongs to the loaded module and is not freed here; the caller gets a copy.
    auto* data = info ? static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, info))) : nullptr;
    if (!data) throw std::runtime_error("no built-in picture among this program's resources");
    return std::vector<std::uint8_t>(data, data + SizeofResource(nullptr, info));
}

std::wstring QuotedCommandLine(const std::wstring& program, std::wstring_view arguments)
{
    // The quotes keep a path with spaces as one word. The arguments are appended as given, so the
    // caller quotes those that need it.
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty()) line += L" " + std::wstring(arguments);
    return line;
}

}  // namespace test_support
