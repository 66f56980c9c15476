#pragma once
// What the Windows suites share beside the pictures: a failure that names
// the calling test's line, files written into a temporary folder of the
// test's own, and a started program that is ended with its owner.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using Where = std::source_location;

// The failure of a step a test cannot go on without. Its text begins with
// the calling test's file and line; GoogleTest reports it as the test's
// failure, and the owners on the way out clean up.
class Failure : public std::runtime_error {
public:
    Failure(const std::string& what, const Where& where);
};

// UTF-8 of a wide text, for messages: keeps German texts readable in the log.
std::string Narrow(std::wstring_view text);
// "error 5 (Access is denied.)": GetLastError() or `error`, for messages.
std::string LastErrorText(DWORD error = GetLastError());

// The deadline of a wait for something that takes milliseconds on an idle
// machine: generous, so that a machine whose cores are all busy still passes.
inline constexpr std::chrono::milliseconds kPatience{10000};

// Handles this thread's waiting messages (sent ones, and the posted ones
// dispatched to their windows), as a message loop does between waits.
void HandleMessages();

// Writes `bytes` to `path`, replacing what was there. Waits (up to
// kPatience) while a program has the file open (the saver reading a picture
// just now), as an editor would.
void WriteFileBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes,
                    const Where& where = Where::current());

// A folder of its own under %TEMP% (<prefix>-<process id>-<counter>),
// removed with everything in it on destruction.
class TempFolder {
public:
    explicit TempFolder(std::wstring_view prefix = L"velanto-test", const Where& where = Where::current());
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::wstring& Path() const { return path_; }
    std::wstring File(std::wstring_view name) const;  // Path()\name
    // Writes Path()\name; returns its path.
    std::wstring Write(std::wstring_view name, const std::vector<std::uint8_t>& bytes,
                       const Where& where = Where::current()) const;
    // Creates the folder Path()\name; returns its path.
    std::wstring MakeFolder(std::wstring_view name, const Where& where = Where::current()) const;

private:
    std::wstring path_;
};

// A program started by the test. Ended (TerminateProcess) on destruction
// while it still runs, unless let go with Release().
class ChildProcess {
public:
    // `program` may be empty: the command line's first word names it then.
    // CREATE_SUSPENDED in `flags` leaves it to Resume().
    ChildProcess(const std::wstring& program, std::wstring commandLine, DWORD flags = 0,
                 const Where& where = Where::current());
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    DWORD Id() const { return info_.dwProcessId; }
    HANDLE Handle() const { return info_.hProcess; }
    const std::wstring& CommandLine() const { return commandLine_; }
    void Resume() const;
    bool Running() const;
    // The exit code once it has ended.
    std::optional<DWORD> ExitCode() const;
    // Blocks until it ends (without handling messages): its exit code, or
    // nullopt if it still runs after `timeout`.
    std::optional<DWORD> Wait(std::chrono::milliseconds timeout);
    // Ends it (exit code 1) if it runs, and waits up to 5 s for the end.
    void Kill();
    // Lets it run on: closes the handles without ending it.
    void Release();

private:
    std::wstring commandLine_;
    PROCESS_INFORMATION info_{};
};

// The built-in picture (resource "VELANTO" of type RCDATA) of this test
// program, which carries the program's resources.
std::vector<std::uint8_t> BuiltInPictureBytes();

// "\"program\" arguments", as a program's own command line begins.
std::wstring QuotedCommandLine(const std::wstring& program, std::wstring_view arguments);

}  // namespace test_support
