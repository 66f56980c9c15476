#pragma once
// Helpers for the end-to-end tests: they start the built velanto.scr (under
// Wine, on the test display), look at what it shows and drive it as a user
// would.
//
// Two kinds of helpers:
// - Checks return testing::AssertionResult and are used inside
//   EXPECT_TRUE/ASSERT_TRUE, so a failure points at the test's line and says
//   what was found (AreaHasColour, AreasMatch).
// - Steps that a test cannot go on without (start the saver, wait for its
//   window, press OK ...) throw e2e::Failure. Its text begins with the
//   calling test's file and line and says what was found instead; GoogleTest
//   reports it as the test's failure, and the RAII objects clean up (the saver
//   is killed, the registry restored).
//
// A typical test:
//
//   TEST(Saver, ShowsTheBuiltInPicture) {
//       e2e::RegistryScope registry;               // starts from no settings
//       e2e::SaverProcess saver(L"/s");
//       saver.WaitForWindow(e2e::AnyWindow().Visible());
//       auto shot = e2e::Capture::Screen();
//       EXPECT_TRUE(e2e::AreaHasColour(shot, e2e::Rect(0, 0, 8, 8), e2e::Rgb{0, 0, 0}));
//       e2e::MoveMouseTo(500, 400);
//       EXPECT_EQ(saver.WaitExit(), 0u);
//   }

#include "tests/support/win_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
// The failure of a step (see above), the UTF-8 of a wide text for messages,
// and the test's own temporary folder: from the shared test support.
using test_support::Failure;
using test_support::kPatience;
using test_support::Narrow;
using test_support::TempFolder;
using test_support::Where;

//--- Paths -----------------------------------------------------------------

std::wstring SaverPath();    // the built velanto.scr
std::wstring TestDataDir();  // tests/data
// Folder for files a person looks at after a run (captures), created on
// first use: build/<arch>/e2e-artifacts.
std::wstring ArtifactDir();

//--- Waiting -----------------------------------------------------------------

// Polls `done` every 10 ms (handling this thread's messages meanwhile) until
// it returns true or `timeout` has passed; returns its last answer.
bool WaitUntil(const std::function<bool()>& done, Ms timeout);
// Sleeps while handling this thread's messages. Not a way to wait for
// something to happen: use WaitFor, or ExpectNothingFor to show that it does
// not.
void Pause(Ms time);

// kPatience (tests/support/win_support.h): the deadline of a wait for
// something that takes milliseconds on an idle machine.

// Waits until `done` returns true (see WaitUntil); otherwise throws Failure
// saying that `what` did not happen within `timeout` and, when `seen` is
// given, what it describes of the state at the end.
void WaitFor(std::string_view what, const std::function<bool()>& done, Ms timeout = kPatience,
             const std::function<std::string()>& seen = {}, const Where& where = Where::current());

// Milliseconds from `since` (a GetTickCount64 value) until `done` returns
// true, polled every millisecond without handling messages; nullopt after
// `timeout`. For measurements (bench/), not for a test's pass or fail.
std::optional<long long> MillisecondsUntil(ULONGLONG since, const std::function<bool()>& done, Ms timeout);

// Shows that something does not happen: watches `happened` (every 10 ms,
// handling messages) for the whole of `time` and adds a test failure naming
// `what` as soon as it returns true. Returns whether nothing happened.
bool ExpectNothingFor(Ms time, std::string_view what, const std::function<bool()>& happened,
                      const Where& where = Where::current());

//--- Windows -----------------------------------------------------------------

struct WindowInfo {
    HWND hwnd = nullptr;
    std::wstring className;  // empty once the window is gone
    std::wstring title;
    bool visible = false;
    bool topLevel = false;
    RECT rect{};  // screen coordinates
};
void PrintTo(const WindowInfo& window, std::ostream* out);
WindowInfo DescribeWindow(HWND hwnd);

// Top-level windows of process `pid`, in Z order.
std::vector<WindowInfo> TopLevelWindows(DWORD pid);

// Which window a wait looks for; empty fields match anything. Written as
// ByClass(L"TForm1").Visible() or ByTitle(L"Velanto").
struct WindowQuery {
    std::wstring className;
    std::wstring title;
    bool visibleOnly = false;

    WindowQuery Visible() const { return WindowQuery{className, title, true}; }
};
inline WindowQuery ByClass(std::wstring className)
{
    return WindowQuery{std::move(className), {}, false};
}
inline WindowQuery ByTitle(std::wstring title)
{
    return WindowQuery{{}, std::move(title), false};
}
inline WindowQuery AnyWindow()
{
    return WindowQuery{};
}
void PrintTo(const WindowQuery& query, std::ostream* out);
bool Matches(const WindowInfo& window, const WindowQuery& query);

//--- Message boxes -----------------------------------------------------------

// A dialog of class #32770, as MessageBoxW shows one.
class MessageBoxWindow {
public:
    explicit MessageBoxWindow(HWND hwnd) : hwnd_(hwnd) {}
    HWND Hwnd() const { return hwnd_; }
    std::wstring Caption() const;
    std::wstring Text() const;  // the static control 0xFFFF
    // Clicks OK (BM_CLICK on IDOK) and waits until the box has closed.
    void PressOk(Ms timeout = 5s, const Where& where = Where::current()) const;

private:
    HWND hwnd_;
};

// Waits for a message box of process `pid` with caption `caption`.
MessageBoxWindow WaitForMessageBox(DWORD pid, std::wstring_view caption, Ms timeout = 5s,
                                   const Where& where = Where::current());

//--- The saver process -------------------------------------------------------

// velanto.scr started with a command line such as L"/s", L"/c", L"/p 1234".
// Killed on destruction if it still runs. Records every window the process
// creates or shows, inside the process as it does so (window_log.dll, an
// in-context WinEvent hook set before the process starts to run): a window
// destroyed at once is recorded too.
class SaverProcess {
public:
    explicit SaverProcess(std::wstring_view arguments, const Where& where = Where::current());
    // Any other program (e.g. a helper of a test), same handling.
    SaverProcess(const std::wstring& program, std::wstring_view arguments, const Where& where = Where::current());
    SaverProcess(SaverProcess&&) noexcept;
    SaverProcess& operator=(SaverProcess&&) noexcept;
    ~SaverProcess();

    DWORD Id() const;
    HANDLE Handle() const;
    bool Running() const;

    // Waits for the process to end: its exit code, or nullopt if it still
    // runs after `timeout`.
    std::optional<DWORD> WaitExit(Ms timeout = 10s);
    void Kill();

    // The first top-level window of the process that matches, or nullptr.
    HWND FindTopWindow(const WindowQuery& query = {}) const;
    // Waits for such a window; throws Failure listing the process's windows.
    HWND WaitForWindow(const WindowQuery& query = {}, Ms timeout = 5s, const Where& where = Where::current());
    // Waits for a message box of this process.
    MessageBoxWindow WaitForMessageBox(std::wstring_view caption, Ms timeout = 5s,
                                       const Where& where = Where::current());

    // Every window the process has created so far (top-level and child;
    // the hidden ones too), as it was when created, or when last seen while
    // it still existed.
    std::vector<WindowInfo> WindowsCreated();
    // The windows a user could have seen: top-level, visible and of non-zero
    // size when shown, or when looked at (every 10 ms during the waits
    // above, WaitUntil and Pause).
    std::vector<WindowInfo> WindowsShown();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Waits until the saver window (class "TForm1") is shown and is the
// foreground window, which gets the keys, and its message loop runs (it
// answers a sent message); records it as shown. Throws Failure otherwise.
HWND WaitForSaverWindow(SaverProcess& saver, const Where& where = Where::current());

// The threads process `pid` has now (a snapshot of the system's threads);
// -1 when they cannot be counted. A worker that storage holds in a read is
// one of them until the read returns.
int ThreadCount(DWORD pid);

// The processor time process `pid` has taken: the sum over its threads, as
// Wine's GetProcessTimes tells nothing of another process.
std::chrono::milliseconds ProcessorTime(DWORD pid);

// A running saver or settings dialog as the instance check sees it: a
// hidden top-level window of class "TApplication" titled "Velanto-Saver",
// made by the test process itself.
class RunningInstance {
public:
    RunningInstance();
    RunningInstance(const RunningInstance&) = delete;
    RunningInstance& operator=(const RunningInstance&) = delete;
    ~RunningInstance();
    HWND Hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

//--- Screen capture ----------------------------------------------------------

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& colour, std::ostream* out);  // #RRGGBB
std::string ToString(const Rgb& colour);

RECT Rect(int left, int top, int width, int height);
SIZE ScreenSize();
// Every monitor, in screen coordinates, the primary one first; and the
// virtual screen that holds them all.
std::vector<RECT> MonitorRects();
RECT VirtualScreen();

// Pixels copied from the screen (GetDC(NULL) + BitBlt SRCCOPY|CAPTUREBLT).
class Capture {
public:
    // The whole primary screen.
    static Capture Screen(const Where& where = Where::current());
    // A rectangle of the screen, e.g. a window's.
    static Capture Area(const RECT& screenRect, const Where& where = Where::current());
    static Capture Window(HWND hwnd, const Where& where = Where::current());

    int Width() const { return width_; }
    int Height() const { return height_; }
    POINT Origin() const { return origin_; }  // screen position of pixel (0,0)
    // Pixel (x, y) of the capture (not of the screen, unless captured from 0,0).
    Rgb At(int x, int y) const;

    void SaveBmp(const std::wstring& path) const;
    // Saves under ArtifactDir() as <Suite>.<Test>-<label>.bmp; returns the path.
    std::wstring SaveArtifact(std::string_view label) const;

private:
    int width_ = 0, height_ = 0;
    POINT origin_{};
    std::vector<std::uint32_t> pixels_;  // 0x00RRGGBB, top-down rows
};

// Every pixel of `area` (capture coordinates) is `expected`, each channel
// within `tolerance`. On failure: how many differ, the first few, the colours
// found there, and a saved copy of the capture.
testing::AssertionResult AreaHasColour(const Capture& shot, const RECT& area, Rgb expected, int tolerance = 0);
// The pixels of `area` are the same in both captures (same sizes required).
testing::AssertionResult AreasMatch(const Capture& actual, const Capture& expected, const RECT& area,
                                    int tolerance = 0);

//--- Input ---------------------------------------------------------------------

// Moves the pointer to exactly this pixel as a user's mouse does: in the X
// server (xdotool), so that Wine and X agree on where it is. The window under
// the pointer gets one WM_MOUSEMOVE, also while a full-screen window of
// another program has the pointer grabbed (as the saver's has); a program
// started later finds the pointer there. Returns once Wine has taken the
// move (the cursor is there and, over a window, that window's program has
// taken the input and come back to its message loop); throws if the cursor
// ends up elsewhere.
void MoveMouseTo(int x, int y, const Where& where = Where::current());
// The same anywhere on the virtual screen: on any monitor, not only the primary one.
void MoveMouseOnAnyMonitor(int x, int y, const Where& where = Where::current());
POINT CursorPos();
enum class Button { Left, Right, Middle };
// Moves to (x, y), then presses and releases the button.
void Click(int x, int y, Button button = Button::Left, const Where& where = Where::current());
void KeyDown(WORD vk, const Where& where = Where::current());
void KeyUp(WORD vk, const Where& where = Where::current());
void PressKey(WORD vk, const Where& where = Where::current());  // down and up
void Post(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0, const Where& where = Where::current());

//--- Registry --------------------------------------------------------------------

struct RegValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const RegValue&) const = default;
};
void PrintTo(const RegValue& value, std::ostream* out);

// The bytes RegSetValueExW gets for a string: UTF-16LE, with the terminating
// zero unless `terminated` is false.
std::vector<BYTE> Utf16Bytes(std::wstring_view text, bool terminated = true);

// For the lifetime of a test: backs up HKCU\Software\Velanto\Screensaver
// (with its subkeys) and HKCU\Control Panel\desktop\ScreenSaveUsePassword,
// removes both, and puts back exactly what was there on destruction.
// The Set* helpers write into the saver's key (creating it); the values are
// stored with exactly the given type and bytes.
class RegistryScope {
public:
    static constexpr const wchar_t* kSaverKey = L"Software\\Velanto\\Screensaver";
    static constexpr const wchar_t* kDesktopKey = L"Control Panel\\desktop";
    static constexpr const wchar_t* kPasswordValue = L"ScreenSaveUsePassword";

    explicit RegistryScope(const Where& where = Where::current());
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;
    ~RegistryScope();

    void SetDword(std::wstring_view name, DWORD value, const Where& where = Where::current());
    void SetString(std::wstring_view name, std::wstring_view value, const Where& where = Where::current());
    void SetExpandString(std::wstring_view name, std::wstring_view value, const Where& where = Where::current());
    void SetBinary(std::wstring_view name, const std::vector<BYTE>& bytes, const Where& where = Where::current());
    void SetRaw(std::wstring_view name, DWORD type, const std::vector<BYTE>& bytes,
                const Where& where = Where::current());
    // HKCU\Control Panel\desktop\ScreenSaveUsePassword as REG_SZ (Windows
    // keeps it as a string "0"/"1").
    void SetPasswordFlag(std::wstring_view value, const Where& where = Where::current());

    // What the saver's key holds now (nullopt: no such value or no key).
    std::optional<RegValue> Read(std::wstring_view name) const;
    std::optional<DWORD> ReadDword(std::wstring_view name) const;          // only a 4-byte REG_DWORD
    std::optional<std::wstring> ReadString(std::wstring_view name) const;  // REG_SZ / REG_EXPAND_SZ, unexpanded
    std::vector<std::wstring> ValueNames() const;
    bool KeyExists() const;

private:
    struct Backup;
    std::unique_ptr<Backup> backup_;
};

// Writes one value under HKCU\<key> with exactly this type and these bytes.
void WriteValue(std::wstring_view key, std::wstring_view name, DWORD type, const std::vector<BYTE>& bytes,
                const Where& where = Where::current());
std::optional<RegValue> ReadValue(std::wstring_view key, std::wstring_view name);

//--- Test pictures ---------------------------------------------------------------

// 24-bit bottom-up BMP files, as paint programs write them
// (test_support::Bmp24).
void WriteBmp(const std::wstring& path, int width, int height, const std::function<Rgb(int x, int y)>& pixel,
              const Where& where = Where::current());
void WriteBmp(const std::wstring& path, int width, int height, Rgb colour, const Where& where = Where::current());
// Four colours, one per quadrant; the left half is width/2 pixels wide and
// the top half height/2 pixels high.
struct Quadrants {
    Rgb topLeft, topRight, bottomLeft, bottomRight;
    Rgb At(int x, int y, int width, int height) const;
};
void WriteBmp(const std::wstring& path, int width, int height, const Quadrants& colours,
              const Where& where = Where::current());

// Copies tests/data/<name> into `folder`; returns the copy's path.
std::wstring CopyTestData(std::wstring_view name, const std::wstring& folder, const Where& where = Where::current());

}  // namespace e2e
