/*
 * Runs a program as a separate process, gives it input and registry settings, and reads back its
 * windows and the pixels on the screen. A RegistryScope clears the settings first and puts the old
 * ones back at its end; a SaverProcess then starts suspended, gets its window log and hook, and is
 * let run. The waits for windows, message boxes, exit and the mouse are built on WaitUntil, which
 * handles this thread's messages while it polls. Log entries and polled windows meet in
 * SaverProcess::State, which remembers windows that have since gone. Capture copies screen pixels,
 * and the area comparisons return assertion results with saved pictures, while helpers that cannot
 * go on throw a Failure naming the caller's place.
 */
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"
#include "tests/support/window_log.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <type_traits>
#include <utility>

namespace e2e {

//--- Small owners for the handles used here --------------------------------------

namespace {

// unique_ptr takes its stored type from the deleter's `pointer`, so the handle itself is held and
// a null handle is never closed. Close is a template argument, which leaves the deleter without
// any state of its own.
template <class H, auto Close>
struct HandleCloser {
    using pointer = H;
    void operator()(H h) const { Close(h); }
};
template <class H, auto Close>
using Owned = std::unique_ptr<std::remove_pointer_t<H>, HandleCloser<H, Close>>;

// The status is dropped, because a deleter has no caller to report it to.
void CloseKey(HKEY key)
{
    RegCloseKey(key);
}
// GDI does not delete a bitmap that is still selected into a device context, so a SelectedObject
// holding it must have ended before this runs.
void DeleteGdi(HBITMAP bitmap)
{
    DeleteObject(bitmap);
}
void DeleteMemoryDc(HDC dc)
{
    DeleteDC(dc);
}

using OwnedKey = Owned<HKEY, CloseKey>;
using OwnedBitmap = Owned<HBITMAP, DeleteGdi>;
using OwnedMemoryDc = Owned<HDC, DeleteMemoryDc>;

// GetDC(NULL) is released, not deleted.
struct ScreenDc {
    // May be null when no device context is to be had; Capture::Area checks for that, and the
    // destructor releases only what was obtained.
    HDC dc = GetDC(nullptr);
    ScreenDc() = default;
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc()
    {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

// Selects an object for the length of a scope and puts the former one back. It must end before the
// device context and the object do, so it belongs in an inner block after both.
struct SelectedObject {
    HDC dc;
    HGDIOBJ old;
    SelectedObject(HDC d, HGDIOBJ object) : dc(d), old(SelectObject(d, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { SelectObject(dc, old); }
};

using test_support::LastErrorText;
using test_support::WriteFileBytes;

// Being noreturn, it lets callers go on after the check as if the condition held. The text is
// built before the call, so an error code read for it is still the one of the failed function.
[[noreturn]] void Fail(const std::string& what, const Where& where)
{
    throw Failure(what, where);
}

// Uses the PrintTo overloads of this namespace, such as those for WindowInfo and WindowQuery; a
// vector of windows is printed element by element.
template <class T>
std::string Str(const T& value)
{
    return testing::PrintToString(value);
}

std::string Quoted(std::wstring_view text)
{
    return "\"" + Narrow(text) + "\"";
}

// "Z:/work/main/build" (as CMake writes it) -> L"Z:\work\main\build".
std::wstring WindowsPath(const char* path)
{
    // Each byte becomes one wide character, which is right for ASCII paths only.
    std::wstring wide(path, path + std::char_traits<char>::length(path));
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

using test_support::HandleMessages;

}  // namespace

//--- Paths -------------------------------------------------------------------------

std::wstring SaverPath()
{
    return WindowsPath(SAVER_PATH);
}
std::wstring TestDataDir()
{
    return WindowsPath(TEST_DATA_DIR);
}

// Creates the folder with its parents on each call; one that exists already is no error. A failure
// is ignored here and can only show when something is written into the folder.
std::wstring ArtifactDir()
{
    const std::wstring dir = WindowsPath(ARTIFACT_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

//--- Waiting -----------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& done, Ms timeout)
{
    // The condition is tested before the deadline, so it runs at least once even with a time-out
    // of 0, and once more after the last wait. With 25 ms it is tested at roughly 0, 10, 20 and 30
    // ms.
    const ULONGLONG end = GetTickCount64() + timeout.count();
    for (;;) {
        HandleMessages();
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        // Sleeps at most 10 ms but wakes at once when a message arrives, so windows and hooks of
        // this thread are served without delay.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Waits for a condition that never holds, so the full time passes while messages are still
// handled; a plain Sleep would leave windows of this thread unanswered.
void Pause(Ms time)
{
    WaitUntil([] { return false; }, time);
}

void WaitFor(std::string_view what, const std::function<bool()>& done, Ms timeout,
             const std::function<std::string()>& seen, const Where& where)
{
    // `seen` is called only after the time-out, so the text describes the state at the moment of
    // giving up and costs nothing when all goes well.
    if (WaitUntil(done, timeout)) return;
    std::string text = std::string(what) + " did not happen within " + std::to_string(timeout.count()) + " ms";
    if (seen) text += "; seen: " + seen();
    Fail(text, where);
}

// Measures from `since`, a GetTickCount64 value the caller took earlier, so time already gone
// counts against the time-out: with `since` 200 ms ago and a time-out of 150 ms, `done` is not
// even called. It polls about every millisecond and handles no messages, unlike WaitUntil, to keep
// the measured time close.
std::optional<long long> MillisecondsUntil(ULONGLONG since, const std::function<bool()>& done, Ms timeout)
{
    while (GetTickCount64() - since < static_cast<ULONGLONG>(timeout.count())) {
        if (done()) return static_cast<long long>(GetTickCount64() - since);
        Sleep(1);
    }
    return std::nullopt;
}

bool ExpectNothingFor(Ms time, std::string_view what, const std::function<bool()>& happened, const Where& where)
{
    const ULONGLONG started = GetTickCount64();
    // Here the time-out is the good result. An early event is recorded as a non-fatal failure at
    // the caller's line, so the test goes on and can still end the saver.
    if (!WaitUntil(happened, time)) return true;
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << what << " happened after " << (GetTickCount64() - started) << " ms (watched for " << time.count() << " ms)";
    return false;
}

//--- Windows -----------------------------------------------------------------------

WindowInfo DescribeWindow(HWND hwnd)
{
    WindowInfo info;
    info.hwnd = hwnd;
    wchar_t text[512];
    // When the window is already gone this fails and className stays empty. PrintTo and
    // State::Record both take an empty class name as the sign of that.
    if (GetClassNameW(hwnd, text, 512)) info.className = text;
    // For a window of another process this reads the stored caption instead of sending a message,
    // so a saver that hangs cannot block the test here.
    if (GetWindowTextW(hwnd, text, 512)) info.title = text;
    info.visible = IsWindowVisible(hwnd);
    // GA_PARENT yields the desktop window for a top-level window even if that has an owner, where
    // GetParent would return the owner.
    info.topLevel = GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow();
    GetWindowRect(hwnd, &info.rect);
    return info;
}

void PrintTo(const WindowInfo& w, std::ostream* out)
{
    *out << "window " << w.hwnd;
    // DescribeWindow got no class name, so the other fields say nothing and are left out.
    if (w.className.empty()) {
        *out << " (gone before it was seen)";
        return;
    }
    *out << " class " << Quoted(w.className) << " title " << Quoted(w.title) << (w.visible ? " visible" : " hidden")
         << (w.topLevel ? "" : " child") << " at {" << w.rect.left << "," << w.rect.top << "," << w.rect.right << ","
         << w.rect.bottom << "}";
}

namespace {

struct WindowSearch {
    DWORD pid;
    std::vector<WindowInfo> found;
};

// EnumWindows goes through the top-level windows of all processes, so the owner is compared here.
// Returning TRUE keeps the enumeration going after a match, as one process can have several.
BOOL CALLBACK CollectWindowOfProcess(HWND hwnd, LPARAM lp)
{
    auto* search = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->pid) search->found.push_back(DescribeWindow(hwnd));
    return TRUE;
}

}  // namespace

// Gives an empty list for a process without windows and for one that has ended; the two cases look
// the same to the caller.
std::vector<WindowInfo> TopLevelWindows(DWORD pid)
{
    WindowSearch search{pid, {}};
    EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PrintTo(const WindowQuery& q, std::ostream* out)
{
    *out << "{class " << (q.className.empty() ? "any" : Quoted(q.className)) << ", title "
         << (q.title.empty() ? "any" : Quoted(q.title)) << (q.visibleOnly ? ", visible" : "") << "}";
}

// An empty class or title in the query matches anything, so a window cannot be searched by having
// no title. Class names are compared without regard to case, as Windows does, and titles exactly.
bool Matches(const WindowInfo& w, const WindowQuery& q)
{
    if (!q.className.empty() && _wcsicmp(w.className.c_str(), q.className.c_str()) != 0) return false;
    if (!q.title.empty() && w.title != q.title) return false;
    return !q.visibleOnly || w.visible;
}

//--- Message boxes ---------------------------------------------------------------

std::wstring MessageBoxWindow::Caption() const
{
    return DescribeWindow(hwnd_).title;
}

std::wstring MessageBoxWindow::Text() const
{
    // Starts empty, so a box that is gone or has no such control gives an empty text. Anything
    // beyond 4095 characters is cut off.
    wchar_t text[4096] = L"";
    GetDlgItemTextW(hwnd_, 0xFFFF, text, 4096);
    return text;
}

void MessageBoxWindow::PressOk(Ms timeout, const Where& where) const
{
    HWND ok = GetDlgItem(hwnd_, IDOK);
    if (!ok) Fail("the message box " + Str(DescribeWindow(hwnd_)) + " has no OK button (id 1)", where);
    DWORD_PTR ignored = 0;
    // Sent with a time-limit so that a hung program cannot block the test. The result is ignored
    // because only the closing of the box counts, which the next wait checks; both together can
    // take twice `timeout`.
    SendMessageTimeoutW(ok, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(timeout.count()), &ignored);
    if (!WaitUntil([&] { return !IsWindow(hwnd_); }, timeout))
        Fail("the message box " + Str(DescribeWindow(hwnd_)) + " is still open " + std::to_string(timeout.count()) +
                 " ms after clicking OK",
             where);
}

MessageBoxWindow WaitForMessageBox(DWORD pid, std::wstring_view caption, Ms timeout, const Where& where)
{
    // #32770 is the window class of dialogs, message boxes included. Hidden ones match too, and if
    // several fit, the last one enumerated is taken.
    const WindowQuery query{L"#32770", std::wstring(caption), false};
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (const auto& w : TopLevelWindows(pid))
                if (Matches(w, query)) found = w.hwnd;
            return found != nullptr;
        },
        timeout);
    if (!found)
        Fail("no message box " + Quoted(caption) + " of process " + std::to_string(pid) + " within " +
                 std::to_string(timeout.count()) + " ms; its windows: " + Str(TopLevelWindows(pid)),
             where);
    return MessageBoxWindow(found);
}

//--- The saver process -------------------------------------------------------------

namespace {

// window_log.dll, loaded here once so that its hook can be set on the
// programs started.
struct WindowLogLibrary {
    // Stays null when the DLL cannot be loaded, and `hook` is then null as well. Nothing is
    // reported here; the SaverProcess constructor fails when it finds no hook.
    HMODULE module = LoadLibraryW(WindowsPath(WINDOW_LOG_DLL).c_str());
    WINEVENTPROC hook = module ? reinterpret_cast<WINEVENTPROC>(reinterpret_cast<void*>(
                                     GetProcAddress(module, test_support::window_log::kHookProcedure)))
                               : nullptr;

    static const WindowLogLibrary& Get()
    {
        // Loaded on first use and kept until the test program ends, because the module handle and
        // procedure address must stay valid for each hook set with them.
        static const WindowLogLibrary library;
        return library;
    }
};

// The log a started program's windows are written into (window_log.h),
// made before the program runs and kept after it has ended.
class WindowLogReader {
public:
    WindowLogReader(DWORD processId, const Where& where)
    {
        namespace wl = test_support::window_log;
        // Backed by the paging file and filled with zeros by the system, so it starts with no
        // entry claimed and none complete. The name is derived from the process id, which is why
        // the process has to exist before its log does.
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(wl::Log),
                                      wl::MappingName(processId).c_str());
        if (!mapping_)
            Fail("cannot make the window log of process " + std::to_string(processId) + ": " +
                     test_support::LastErrorText(),
                 where);
        log_ = static_cast<wl::Log*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(wl::Log)));
        if (!log_) {
            // The destructor does not run for an object whose constructor throws, so the mapping
            // is closed by hand.
            CloseHandle(mapping_);
            Fail("cannot map the window log: " + test_support::LastErrorText(), where);
        }
    }
    WindowLogReader(const WindowLogReader&) = delete;
    WindowLogReader& operator=(const WindowLogReader&) = delete;
    ~WindowLogReader()
    {
        UnmapViewOfFile(log_);
        CloseHandle(mapping_);
    }

    // The entries completed since the last call, in their order.
    std::vector<WindowInfo> TakeNew()
    {
        namespace wl = test_support::window_log;
        std::vector<WindowInfo> windows;
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of a counter that
        // another process raises. The count can go beyond the array, so it is limited to kCapacity
        // before it is used as an index.
        const LONG claimed = std::min<LONG>(InterlockedCompareExchange(&log_->claimed, 0, 0), wl::kCapacity);
        for (; next_ < claimed; ++next_) {
            const wl::Entry& entry = log_->entries[next_];
            // A claimed entry may still be in the middle of being written. Stopping here instead
            // of skipping it keeps the order: with entries 0, 1 and 3 complete, this call returns
            // 0 and 1, and the next one starts again at 2.
            if (!InterlockedCompareExchange(const_cast<volatile LONG*>(&entry.complete), 0, 0)) break;
            WindowInfo window;
            window.hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(entry.hwnd));
            window.className = entry.className;
            window.title = entry.title;
            window.visible = (entry.flags & wl::kVisible) != 0;
            window.topLevel = (entry.flags & wl::kTopLevel) != 0;
            window.rect = RECT{entry.rect[0], entry.rect[1], entry.rect[2], entry.rect[3]};
            windows.push_back(std::move(window));
        }
        return windows;
    }
    // The counter goes on past kCapacity while the entries do not, so a larger value means that
    // windows are missing from the log.
    bool Overflowed() const { return log_->claimed > test_support::window_log::kCapacity; }

private:
    HANDLE mapping_ = nullptr;
    test_support::window_log::Log* log_ = nullptr;
    LONG next_ = 0;
};

}  // namespace

// What is known of one started process. `process` is declared before `log` because members are
// initialised in that order and the log needs the process id. On destruction the hook goes first,
// in the destructor's body, then the log, then the process.
struct SaverProcess::State {
    State(test_support::ChildProcess started, const Where& where)
        : process(std::move(started)), log(std::make_unique<WindowLogReader>(process.Id(), where))
    {
    }

    test_support::ChildProcess process;  // ended with the state
    std::unique_ptr<WindowLogReader> log;
    HWINEVENTHOOK hook = nullptr;
    std::vector<WindowInfo> created;
    std::vector<WindowInfo> shown;

    // Adds a window, or updates what is known of one while it exists; the
    // first sight of it shown is kept apart.
    void Record(const WindowInfo& window)
    {
        auto same = [&](const WindowInfo& w) { return w.hwnd == window.hwnd; };
        auto known = std::find_if(created.begin(), created.end(), same);
        if (known == created.end())
            created.push_back(window);
        else if (!window.className.empty())
            *known = window;
        // A visible window with an empty rectangle puts nothing on the screen and does not count
        // as shown. Since `shown` is only ever added to, a window that was visible for a moment
        // stays in it.
        const bool visibleTopLevel = window.topLevel && window.visible && !IsRectEmpty(&window.rect);
        if (visibleTopLevel && std::none_of(shown.begin(), shown.end(), same)) shown.push_back(window);
    }

    // What the process has logged, then how its windows are now.
    void Observe()
    {
        // The log comes first because it is older news and may name windows that came and went
        // between two polls; the present state then overwrites it. The log is read even after the
        // process has ended, as its memory belongs to this side.
        for (const auto& w : log->TakeNew())
            Record(w);
        // An ended process has no windows left, and its id may be given to another process.
        if (!Running()) return;
        for (const auto& w : TopLevelWindows(process.Id()))
            Record(w);
    }

    bool Running() const { return process.Running(); }

    std::string Describe() const
    {
        std::string text = "process " + std::to_string(process.Id()) + " (" + Narrow(process.CommandLine()) + ")";
        if (const auto code = process.ExitCode())
            text += " has ended with exit code " + std::to_string(*code);
        else
            text += " runs";
        return text + "; its windows: " + Str(TopLevelWindows(process.Id()));
    }

    ~State()
    {
        if (hook) UnhookWinEvent(hook);
    }
};

namespace {

// The processes of the program this test process has started.
std::vector<DWORD>& StartedHere()
{
    // Ids are added after each start through the public constructor, so a test can run two savers
    // at once without the second start ending the first.
    static std::vector<DWORD> started;
    return started;
}

// Ends every process of `program` (by its file name) that this test process
// did not start: one left running by an earlier test that its runner killed
// (a time-out ends the test program, not what it started) would hold the
// instance check and the display for every test after it.
void EndLeftOverProcesses(const std::wstring& program)
{
    const std::wstring name = std::filesystem::path(program).filename().wstring();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // The clean-up is a best effort: without a snapshot, or for a process that cannot be opened,
    // the test simply starts and shows what comes of it.
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Compares the file name only and ignores case, so a program of the same name in another
        // folder is ended too.
        if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
        const std::vector<DWORD>& started = StartedHere();
        if (std::find(started.begin(), started.end(), entry.th32ProcessID) != started.end()) continue;
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        std::fprintf(stderr, "ending %s (process %lu), left running by an earlier test\n", Narrow(name).c_str(),
                     entry.th32ProcessID);
        TerminateProcess(process, 1);
        // TerminateProcess returns before the process is gone. Without this wait the saver about
        // to start could still meet the old one.
        WaitForSingleObject(process, static_cast<DWORD>(kPatience.count()));
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

}  // namespace

// The comma expression ends the left-over processes while the arguments are evaluated, that is
// before the delegated constructor creates the new one. The id is noted only once that constructor
// has succeeded.
SaverProcess::SaverProcess(std::wstring_view arguments, const Where& where)
    : SaverProcess((EndLeftOverProcesses(SaverPath()), SaverPath()), arguments, where)
{
    StartedHere().push_back(Id());
}

// Takes any program and neither ends left-over processes nor notes the id. The order matters:
// process suspended, log made in State, hook set, then Resume. The hook procedure writes into the
// log, so the log has to be there before the program can create a window.
SaverProcess::SaverProcess(const std::wstring& program, std::wstring_view arguments, const Where& where)
    : state_(std::make_unique<State>(
          test_support::ChildProcess(program, test_support::QuotedCommandLine(program, arguments), CREATE_SUSPENDED,
                                     where),
          where))
{
    // Suspended until the hook is set: no window of it goes unseen.
    const WindowLogLibrary& library = WindowLogLibrary::Get();
    // The range covers the creation, destruction and showing of objects, in all threads of the
    // process (thread id 0). WINEVENT_INCONTEXT has the procedure run inside the watched process
    // at the moment of the event, so a window too short-lived for polling is still logged.
    if (library.hook)
        state_->hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, library.module, library.hook,
                                       state_->process.Id(), 0, WINEVENT_INCONTEXT);
    if (!state_->hook)
        Fail("cannot watch the windows of " + Narrow(program) + ": no hook from " +
                 Narrow(WindowsPath(WINDOW_LOG_DLL)) + " (" + test_support::LastErrorText() + ")",
             where);
    state_->process.Resume();
}

// The move operations and the destructor are defined here because State is complete only in this
// file. A moved-from object holds no state and may only be destroyed or assigned to.
SaverProcess::SaverProcess(SaverProcess&&) noexcept = default;
SaverProcess& SaverProcess::operator=(SaverProcess&&) noexcept = default;
SaverProcess::~SaverProcess() = default;

DWORD SaverProcess::Id() const
{
    return state_->process.Id();
}
HANDLE SaverProcess::Handle() const
{
    return state_->process.Handle();
}
bool SaverProcess::Running() const
{
    return state_->Running();
}

std::optional<DWORD> SaverProcess::WaitExit(Ms timeout)
{
    // Each poll also records the windows, so a later WindowsShown knows those that existed during
    // the wait.
    const bool ended = WaitUntil(
        [&] {
            state_->Observe();
            return !state_->Running();
        },
        timeout);
    HandleMessages();
    // After a time-out the process is left running and there is no code, so a comparison with an
    // expected exit code fails as it should.
    if (!ended) return std::nullopt;
    return state_->process.ExitCode();
}

void SaverProcess::Kill()
{
    state_->process.Kill();
}

HWND SaverProcess::FindTopWindow(const WindowQuery& query) const
{
    for (const auto& w : TopLevelWindows(Id()))
        if (Matches(w, query)) return w.hwnd;
    return nullptr;
}

HWND SaverProcess::WaitForWindow(const WindowQuery& query, Ms timeout, const Where& where)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            state_->Observe();
            found = FindTopWindow(query);
            // Also stops when the process has ended, so a saver that exits early is reported at
            // once, with its exit code, instead of after the full time-out.
            return found || !state_->Running();
        },
        timeout);
    if (!found)
        Fail("no top-level window " + Str(query) + " within " + std::to_string(timeout.count()) +
                 " ms: " + state_->Describe(),
             where);
    return found;
}

MessageBoxWindow SaverProcess::WaitForMessageBox(std::wstring_view caption, Ms timeout, const Where& where)
{
    // The qualifier reaches the free function; without it the name would find this member.
    return e2e::WaitForMessageBox(Id(), caption, timeout, where);
}

std::vector<WindowInfo> SaverProcess::WindowsCreated()
{
    HandleMessages();
    state_->Observe();
    // Reported without ending the test. The list returned is then incomplete, so an expectation
    // that no window appeared would prove nothing by itself.
    if (state_->log->Overflowed()) ADD_FAILURE() << "more windows than the log of " << state_->Describe() << " holds";
    return state_->created;
}

std::vector<WindowInfo> SaverProcess::WindowsShown()
{
    // Called for its effect: it brings `shown` up to date and checks the log for overflow.
    WindowsCreated();
    return state_->shown;
}

HWND WaitForSaverWindow(SaverProcess& saver, const Where& where)
{
    // Three stages, each with its own time-limit and message: the window is visible, it is in the
    // foreground, and its thread answers. Input sent before the second stage could go to another
    // window.
    HWND window = saver.WaitForWindow(ByClass(L"TForm1").Visible(), 5s, where);
    if (!WaitUntil([&] { return GetForegroundWindow() == window; }, 3s))
        throw Failure("the saver window " + testing::PrintToString(DescribeWindow(window)) +
                          " is not the foreground window; that is " +
                          testing::PrintToString(DescribeWindow(GetForegroundWindow())),
                      where);
    // WM_NULL has no effect, so an answer says only that the window's thread is handling messages.
    // The call returns 0 when the time runs out.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kPatience.count()), &answer))
        throw Failure("the saver window " + testing::PrintToString(DescribeWindow(window)) +
                          " does not answer a sent message within " + std::to_string(kPatience.count()) + " ms",
                      where);
    saver.WindowsShown();  // records the window as shown
    return window;
}

int ThreadCount(DWORD pid)
{
    // A thread snapshot always covers the whole system, whatever id is passed, hence the
    // comparison in the loop. The result is -1 if there is no snapshot and 0 if the process has no
    // threads.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == pid) ++count;
    CloseHandle(snapshot);
    return count;
}

std::chrono::milliseconds ProcessorTime(DWORD pid)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 bits is
    // undefined. High 1 and low 0 give 4294967296.
    auto value = [](FILETIME t) { return static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    ULONGLONG total = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return std::chrono::milliseconds(0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // Only threads that exist now are added up. The time of a thread that has ended is missing, so
    // a later call can return less than an earlier one.
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME created, ended, kernel, user;
        if (thread && GetThreadTimes(thread, &created, &ended, &kernel, &user)) total += value(kernel) + value(user);
        if (thread) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    // Thread times are counted in units of 100 ns, 10000 to the millisecond: 25000000 units become
    // 2500 ms. A failed snapshot gives 0 above, the same as an idle process.
    return std::chrono::milliseconds(total / 10000);
}

// Keeps a hidden window of no size, with this class and title, for as long as the object lives.
// The class is never unregistered, so registering it a second time fails without harm and the
// window is created all the same.
RunningInstance::RunningInstance()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TApplication";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, L"TApplication", L"Velanto-Saver", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

RunningInstance::~RunningInstance()
{
    // A window can be destroyed only by the thread that created it, so the object must end on the
    // thread that made it.
    DestroyWindow(hwnd_);
}

//--- Screen capture ------------------------------------------------------------------

void PrintTo(const Rgb& c, std::ostream* out)
{
    *out << ToString(c);
}

std::string ToString(const Rgb& c)
{
    // Seven characters and the closing zero fill the buffer exactly: {200, 0, 0} becomes #C80000.
    char text[8];
    snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

RECT Rect(int left, int top, int width, int height)
{
    // Right and bottom lie one past the last pixel: Rect(128, 0, 384, 384) is {128, 0, 512, 384}
    // and covers columns 128 to 511.
    return RECT{left, top, left + width, top + height};
}

SIZE ScreenSize()
{
    // The primary monitor only; VirtualScreen covers all of them.
    return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Capture Capture::Screen(const Where& where)
{
    const SIZE size = ScreenSize();
    return Area(Rect(0, 0, size.cx, size.cy), where);
}

Capture Capture::Window(HWND hwnd, const Where& where)
{
    // Copies the screen where the window lies, not the window itself, so whatever covers it is in
    // the picture too.
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect)) Fail("no window " + Str(hwnd) + " to capture: " + LastErrorText(), where);
    return Area(rect, where);
}

Capture Capture::Area(const RECT& r, const Where& where)
{
    Capture shot;
    shot.width_ = r.right - r.left;
    shot.height_ = r.bottom - r.top;
    shot.origin_ = POINT{r.left, r.top};
    // Tested before anything is created, as a bitmap without pixels cannot be made.
    if (shot.width_ <= 0 || shot.height_ <= 0) Fail("empty capture rectangle " + Str(r), where);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width_;
    info.bmiHeader.biHeight = -shot.height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ScreenDc screen;
    OwnedMemoryDc memory(CreateCompatibleDC(screen.dc));
    void* bits = nullptr;
    OwnedBitmap dib(CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!screen.dc || !memory || !dib) Fail("cannot set up a screen capture: " + LastErrorText(), where);
    {
        // The inner block ends the selection before `dib` is destroyed. Locals go in reverse
        // order, so the bitmap is deleted before the memory context and must no longer be selected
        // into it by then.
        SelectedObject selected(memory.get(), dib.get());
        // CAPTUREBLT takes in layered windows lying on top as well.
        if (!BitBlt(memory.get(), 0, 0, shot.width_, shot.height_, screen.dc, r.left, r.top, SRCCOPY | CAPTUREBLT))
            Fail("BitBlt from the screen failed: " + LastErrorText(), where);
        // GDI may hold drawing calls back in a batch. The pixels are read straight from memory
        // next, so the copy has to be finished first.
        GdiFlush();
    }
    // Rows of 32-bit pixels need no padding, so the whole picture is one block of width times
    // height values and can be copied in one go.
    const auto* p = static_cast<const std::uint32_t*>(bits);
    shot.pixels_.assign(p, p + static_cast<size_t>(shot.width_) * shot.height_);
    // The fourth byte has no defined value in this format; clearing it leaves plain 0xRRGGBB.
    for (auto& px : shot.pixels_)
        px &= 0x00FFFFFF;
    return shot;
}

Rgb Capture::At(int x, int y) const
{
    // Coordinates count from the top left of the capture, not of the screen. A wrong one throws
    // instead of reading a neighbouring row.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel (" + std::to_string(x) + "," + std::to_string(y) + ") outside a " +
                                std::to_string(width_) + "x" + std::to_string(height_) + " capture");
    const std::uint32_t px = pixels_[static_cast<size_t>(y) * width_ + x];
    return Rgb{static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8), static_cast<std::uint8_t>(px)};
}

namespace {

// A 24-bit bottom-up BMP file.
std::vector<BYTE> EncodeBmp(int width, int height, const std::function<Rgb(int, int)>& pixel)
{
    imaging::PixelBuffer picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            picture.View().Row(y)[x] = imaging::Bgr(c.r, c.g, c.b);
        }
    return test_support::Bmp24(picture);
}

std::string CurrentTestName()
{
    // Null when no test is running. Names of parameterised tests contain slashes, which would be
    // taken for folders in a file name: "Sizes/Fit.Shows/0" becomes "Sizes_Fit.Shows_0".
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

}  // namespace

void Capture::SaveBmp(const std::wstring& path) const
{
    WriteFileBytes(path, EncodeBmp(width_, height_, [&](int x, int y) { return At(x, y); }), Where::current());
}

std::wstring Capture::SaveArtifact(std::string_view label) const
{
    // Counts over all tests of this run, so several pictures with one label do not overwrite each
    // other.
    static int counter = 0;
    const std::string name = CurrentTestName() + "-" + std::string(label) + "-" + std::to_string(++counter) + ".bmp";
    const std::wstring path = ArtifactDir() + L"\\" + std::wstring(name.begin(), name.end());
    SaveBmp(path);
    return path;
}

namespace {

bool Near(Rgb a, Rgb b, int tolerance)
{
    // The channels are promoted to int, so a difference can be negative before abs. The tolerance
    // holds for each channel by itself: with 2, a red of 200 matches 202 but not 203.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string RectText(const RECT& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// Compares every pixel of `area` with what `expected(x, y)` says; the text
// of a failure lists the first differences and the colours found.
testing::AssertionResult CompareArea(const Capture& shot, const RECT& area, int tolerance, const std::string& wanted,
                                     const std::function<Rgb(int, int)>& expected)
{
    // An empty area would have no differing pixel and so pass without testing anything. The bounds
    // also keep At from throwing below.
    if (area.left < 0 || area.top < 0 || area.right > shot.Width() || area.bottom > shot.Height() ||
        area.left >= area.right || area.top >= area.bottom)
        return testing::AssertionFailure() << "area " << RectText(area) << " is empty or outside the " << shot.Width()
                                           << "x" << shot.Height() << " capture";
    long differing = 0;
    std::ostringstream first;
    std::map<std::uint32_t, long> found;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const Rgb got = shot.At(x, y), want = expected(x, y);
            // Counts matching pixels too, so a failure shows how the whole area is coloured and
            // not only what is wrong.
            found[(got.r << 16) | (got.g << 8) | got.b]++;
            if (Near(got, want, tolerance)) continue;
            // All differences are counted, but only the first five are written out.
            if (++differing <= 5)
                first << " (" << x << "," << y << ") " << ToString(got) << " instead of " << ToString(want) << ";";
        }
    }
    if (differing == 0) return testing::AssertionSuccess();

    std::vector<std::pair<long, std::uint32_t>> byCount;
    // The count comes first in the pair so that sorting goes by it; the reverse iterators below
    // put the most frequent colour in front, and the six leading ones are printed.
    for (const auto& [colour, count] : found)
        byCount.emplace_back(count, colour);
    std::sort(byCount.rbegin(), byCount.rend());
    std::ostringstream colours;
    for (size_t i = 0; i < byCount.size() && i < 6; ++i)
        colours << " "
                << ToString(Rgb{static_cast<std::uint8_t>(byCount[i].second >> 16),
                                static_cast<std::uint8_t>(byCount[i].second >> 8),
                                static_cast<std::uint8_t>(byCount[i].second)})
                << " x" << byCount[i].first;
    const long total = static_cast<long>(area.right - area.left) * (area.bottom - area.top);
    return testing::AssertionFailure() << differing << " of " << total << " pixels of " << RectText(area)
                                       << " differ from " << wanted << " (tolerance " << tolerance
                                       << "):" << first.str() << " colours there:" << colours.str()
                                       << "; capture saved as " << Narrow(shot.SaveArtifact("mismatch"));
}

}  // namespace

testing::AssertionResult AreaHasColour(const Capture& shot, const RECT& area, Rgb expected, int tolerance)
{
    return CompareArea(shot, area, tolerance, ToString(expected), [&](int, int) { return expected; });
}

testing::AssertionResult AreasMatch(const Capture& actual, const Capture& expected, const RECT& area, int tolerance)
{
    // Without equal sizes, `expected.At` could throw for a point inside `actual`. The places on
    // the screen are not compared, only positions within the two captures.
    if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
        return testing::AssertionFailure()
               << "captures of different sizes: " << actual.Width() << "x" << actual.Height() << " and "
               << expected.Width() << "x" << expected.Height();
    const auto result =
        CompareArea(actual, area, tolerance, "the other capture", [&](int x, int y) { return expected.At(x, y); });
    // On differing pixels CompareArea has saved the actual capture already, so both pictures end
    // up in the artifact folder. This happens at each failed call, also when a caller polls with
    // this function.
    if (!result)
        return testing::AssertionFailure()
               << result.message() << "; the other saved as " << Narrow(expected.SaveArtifact("expected"));
    return result;
}

//--- Input -------------------------------------------------------------------------

POINT CursorPos()
{
    // Stays (-1, -1), a point off the primary screen, if the position cannot be read.
    POINT p{-1, -1};
    GetCursorPos(&p);
    return p;
}

namespace {

void Send(INPUT input, const std::string& what, const Where& where)
{
    // SendInput returns how many events it queued, so anything but 1 means that this one was not
    // taken.
    if (SendInput(1, &input, sizeof input) != 1) Fail("SendInput (" + what + ") failed: " + LastErrorText(), where);
}

// These keys share their scan code with another key, such as Left with the 4 of the number pad or
// the right Alt with the left one. The extended flag is what tells them apart.
bool IsExtendedKey(WORD vk)
{
    switch (vk) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_INSERT:
        case VK_DELETE:
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_APPS:
        case VK_DIVIDE:
        case VK_NUMLOCK:
            return true;
        default:
            return false;
    }
}

void SendKey(WORD vk, bool up, const Where& where)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    // This mapping gives the scan code without its extended prefix, which is why the flag below
    // has to supply it.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    Send(input, "key " + std::to_string(vk) + (up ? " up" : " down"), where);
}

}  // namespace

namespace {
// Declared ahead for the two checked entry points below; reopening the unnamed namespace continues
// the same one.
void MovePointer(int x, int y, const Where& where);
}

void MoveMouseTo(int x, int y, const Where& where)
{
    const SIZE screen = ScreenSize();
    // The last valid position is one less than the size: on a screen 1024 wide, 1023 is accepted
    // and 1024 is not.
    if (x < 0 || y < 0 || x >= screen.cx || y >= screen.cy)
        Fail("(" + std::to_string(x) + "," + std::to_string(y) + ") is off the screen of " + std::to_string(screen.cx) +
                 " x " + std::to_string(screen.cy) + " pixels",
             where);
    MovePointer(x, y, where);
}

void MoveMouseOnAnyMonitor(int x, int y, const Where& where)
{
    const POINT at{x, y};
    // Positions may be negative here, for a monitor left of or above the primary one. With this
    // flag a point in a gap between monitors gives null instead of the nearest monitor.
    if (!MonitorFromPoint(at, MONITOR_DEFAULTTONULL))
        Fail("(" + std::to_string(x) + "," + std::to_string(y) + ") is on no monitor", where);
    MovePointer(x, y, where);
}

namespace {
BOOL CALLBACK AddMonitorRect(HMONITOR monitor, HDC, LPRECT, LPARAM param)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A monitor that cannot be queried is left out, and the enumeration goes on.
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    auto* list = reinterpret_cast<std::vector<RECT>*>(param);
    try {  // nothing unwinds through the system's frames
        // Puts the primary monitor first, whatever order the system lists them in.
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            list->insert(list->begin(), info.rcMonitor);
        else
            list->push_back(info.rcMonitor);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}
}  // namespace

std::vector<RECT> MonitorRects()
{
    std::vector<RECT> rects;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitorRect, reinterpret_cast<LPARAM>(&rects));
    return rects;
}

RECT VirtualScreen()
{
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The origin is negative when a monitor lies left of or above the primary one. With two of
    // 1024 pixels side by side and the primary on the right, x is -1024, the width 2048 and the
    // right edge 1024.
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

namespace {

// When Wine last took input from a device (GetTickCount).
DWORD LastInputTime()
{
    LASTINPUTINFO info{};
    info.cbSize = sizeof info;
    GetLastInputInfo(&info);
    // MovePointer only tests this for being different, so the wrap-around of the 32-bit tick count
    // does not matter.
    return info.dwTime;
}

void MovePointer(int x, int y, const Where& where)
{
    // The pointer is moved where a user's mouse moves it: in the X server
    // (xdotool, a Linux program that Wine starts like any other). Wine learns
    // of it as of a real mouse, and the X server and Wine agree on the
    // position. SendInput and SetCursorPos each leave them disagreeing for a
    // while (SendInput leaves the X pointer behind, and a process started
    // later asks X; SetCursorPos moves it, and X reports that move back to
    // Wine later, sometimes after the next one).
    // Through sh: a Linux program started by Wine inherits the standard
    // streams of the Wine process, and ctest waits until every holder of its
    // output pipe has ended.
    std::wstring command = L"sh -c \"exec /usr/bin/xdotool mousemove " + std::to_wstring(x) + L" " +
                           std::to_wstring(y) + L" </dev/null >/dev/null 2>&1\"";
    // Both values are taken before the command starts. Read later, they might already include the
    // move, and the wait below would then look for a change that has been and gone.
    const DWORD inputBefore = LastInputTime();
    const POINT before = CursorPos();
    // No program is told of a move to where the pointer is.
    const bool moves = before.x != x || before.y != y;
    // Wine gives no handle of a Linux process to wait for; the cursor tells.
    test_support::ChildProcess(L"Z:\\bin\\sh", command, 0, where).Release();
    const POINT target{x, y};
    // The cursor is read from X until a program has taken the move; a
    // program takes it when a window of it lies under the pointer (or has it
    // grabbed), and only then does that window get its WM_MOUSEMOVE.
    HWND under = nullptr;
    WaitFor(
        "the move of the mouse to (" + std::to_string(x) + "," + std::to_string(y) + ")",
        [&] {
            const POINT at = CursorPos();
            // The position alone is enough if the pointer was there already or no window lies
            // under it. Going from (300, 300) to (305, 305) over a window, the input time must
            // have changed as well.
            if (at.x != x || at.y != y) return false;
            // Kept outside the lambda, as the exchange of messages after the wait goes to this
            // window.
            under = WindowFromPoint(target);
            const bool overAWindow = under && under != GetDesktopWindow();
            return !moves || !overAWindow || LastInputTime() != inputBefore;
        },
        kPatience,
        [&] {
            const POINT at = CursorPos();
            return "the cursor at (" + std::to_string(at.x) + "," + std::to_string(at.y) + "), " +
                   (LastInputTime() == inputBefore ? "no input taken since the move began" : "input taken") +
                   ", under the point " + Str(DescribeWindow(WindowFromPoint(target)));
        },
        where);
    // The window's thread comes back to its message loop twice: the move,
    // queued before the first message, has been handed to it by then.
    if (moves && under && under != GetDesktopWindow()) {
        for (int trip = 0; trip < 2; ++trip) {
            // The window may belong to this very thread. A message sent to it then goes straight
            // to its procedure, and only handling the queue delivers the move.
            HandleMessages();
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(under, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(kPatience.count()), &answer);
        }
    }
    HandleMessages();
}

}  // namespace

void Click(int x, int y, Button button, const Where& where)
{
    // The button events carry no position and act where the pointer is, so the move must be
    // complete first.
    MoveMouseTo(x, y, where);
    static const std::map<Button, std::pair<DWORD, DWORD>> kFlags = {
        {Button::Left, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}},
        {Button::Right, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}},
        {Button::Middle, {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP}}};
    // The press goes before the release, each as an event of its own.
    for (DWORD flag : {kFlags.at(button).first, kFlags.at(button).second}) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flag;
        Send(input, "mouse button", where);
    }
}

void KeyDown(WORD vk, const Where& where)
{
    SendKey(vk, false, where);
}
void KeyUp(WORD vk, const Where& where)
{
    SendKey(vk, true, where);
}

void PressKey(WORD vk, const Where& where)
{
    SendKey(vk, false, where);
    // Without the release the key would stay down for whatever runs afterwards.
    SendKey(vk, true, where);
}

void Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const Where& where)
{
    // Only puts the message into the queue. A return means that it was posted, not that it has
    // been handled, so the caller has to wait for its effect.
    if (!PostMessageW(hwnd, msg, wp, lp))
        Fail(
            "PostMessage(" + Str(hwnd) + ", 0x" +
                [&] {
                    std::ostringstream hex;
                    hex << std::hex << msg;
                    return hex.str();
                }() +
                ") failed: " + LastErrorText(),
            where);
}

//--- Registry ------------------------------------------------------------------------

void PrintTo(const RegValue& v, std::ostream* out)
{
    static const std::map<DWORD, const char*> kTypes = {
        {REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
        {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
        {REG_QWORD, "REG_QWORD"}};
    const auto type = kTypes.find(v.type);
    if (type != kTypes.end())
        *out << type->second;
    else
        *out << "type " << v.type;
    *out << " [";
    // Room for two digits and the closing zero. The number 5 stored as a REG_DWORD prints as
    // REG_DWORD [05 00 00 00] = 5.
    char hex[4];
    for (size_t i = 0; i < v.data.size(); ++i) {
        snprintf(hex, sizeof hex, "%02X", v.data[i]);
        *out << (i ? " " : "") << hex;
    }
    *out << "]";
    // The text form needs whole 16-bit characters, so an odd number of bytes is shown in hex only.
    // A stored closing zero is part of the text here.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && v.data.size() % 2 == 0)
        *out << " " << Quoted(std::wstring_view(reinterpret_cast<const wchar_t*>(v.data.data()), v.data.size() / 2));
    // The size is checked before the bytes are read as a number, since a value can carry this type
    // with any length.
    if (v.type == REG_DWORD && v.data.size() == 4) *out << " = " << *reinterpret_cast<const DWORD*>(v.data.data());
}

// Gives the bytes as the registry holds them: "ab" becomes 61 00 62 00, followed by 00 00 if
// terminated. Leaving the end off allows a test to store a string without one.
std::vector<BYTE> Utf16Bytes(std::wstring_view text, bool terminated)
{
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(text.data()),
                            reinterpret_cast<const BYTE*>(text.data() + text.size()));
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

namespace {

OwnedKey OpenKey(std::wstring_view path, REGSAM access = KEY_READ)
{
    HKEY key = nullptr;
    // Any failure gives null, so a key that is missing and one that may not be opened look alike.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return OwnedKey(key);
}

std::optional<RegValue> QueryValue(HKEY key, std::wstring_view name)
{
    const std::wstring n(name);
    DWORD type = 0, size = 0;
    // The first call asks for type and size only, the second fetches the data. If the value grows
    // in between, the second call fails and there is no result; if it shrinks, the resize cuts off
    // the rest.
    if (RegQueryValueExW(key, n.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    RegValue value{type, std::vector<BYTE>(size)};
    if (RegQueryValueExW(key, n.c_str(), nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

// RegSetValueExW stores one wide character more of a string that does not
// end in a zero when a zero follows it in memory (Windows and Wine alike);
// with a guard behind the data the bytes are stored exactly as given.
LSTATUS SetValueExactly(HKEY key, const std::wstring& name, DWORD type, const std::vector<BYTE>& bytes)
{
    std::vector<BYTE> guarded(bytes);
    guarded.insert(guarded.end(), {0xFF, 0xFF});
    // The size passed is that of the original bytes. The guard only lies behind them in memory and
    // is not stored.
    return RegSetValueExW(key, name.c_str(), 0, type, guarded.data(), static_cast<DWORD>(bytes.size()));
}

// A key with its values and subkeys, as it was when taken.
struct KeyTree {
    std::vector<std::pair<std::wstring, RegValue>> values;
    std::vector<std::pair<std::wstring, KeyTree>> subkeys;

    static std::optional<KeyTree> Take(std::wstring_view path)
    {
        OwnedKey key = OpenKey(path);
        if (!key) return std::nullopt;
        KeyTree tree;
        wchar_t name[16384];
        for (DWORD i = 0;; ++i) {
            // The call overwrites the length with that of the name found, so the full buffer size
            // must be set again each time round.
            DWORD length = 16384;
            // Any error ends the loop, the regular one being that there are no more values.
            if (RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (auto value = QueryValue(key.get(), name)) tree.values.emplace_back(name, *value);
        }
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const std::wstring sub = std::wstring(path) + L"\\" + name;
            // Goes down one level for each subkey. One that cannot be opened is left out of the
            // copy.
            if (auto subtree = Take(sub)) tree.subkeys.emplace_back(name, std::move(*subtree));
        }
        return tree;
    }

    // Adds and overwrites but removes nothing, so the key has to be cleared first for an exact
    // copy. Errors are passed over silently, as this runs from a destructor. A key without values
    // is created again too.
    void Restore(std::wstring_view path) const
    {
        HKEY raw = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw,
                            nullptr) != ERROR_SUCCESS)
            return;
        OwnedKey key(raw);
        for (const auto& [name, value] : values)
            SetValueExactly(key.get(), name, value.type, value.data);
        for (const auto& [name, subtree] : subkeys)
            subtree.Restore(std::wstring(path) + L"\\" + name);
    }
};

const wchar_t* kVelantoKey = L"Software\\Velanto";

}  // namespace

void WriteValue(std::wstring_view keyPath, std::wstring_view name, DWORD type, const std::vector<BYTE>& bytes,
                const Where& where)
{
    HKEY raw = nullptr;
    // Creates missing parent keys as well and opens the key if it exists. Registry functions
    // return their error instead of setting the last error, so `status` is what goes into the
    // message.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(keyPath).c_str(), 0, nullptr, 0, KEY_WRITE,
                                     nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS) Fail("cannot create HKCU\\" + Narrow(keyPath) + ": " + LastErrorText(status), where);
    OwnedKey key(raw);
    status = SetValueExactly(key.get(), std::wstring(name), type, bytes);
    if (status != ERROR_SUCCESS)
        Fail("cannot write HKCU\\" + Narrow(keyPath) + "\\" + Narrow(name) + ": " + LastErrorText(status), where);
}

std::optional<RegValue> ReadValue(std::wstring_view keyPath, std::wstring_view name)
{
    OwnedKey key = OpenKey(keyPath);
    return key ? QueryValue(key.get(), name) : std::nullopt;
}

// An empty optional means that the key or value was not there, and the destructor then makes sure
// that it is absent again.
struct RegistryScope::Backup {
    bool velantoKeyExisted = false;
    std::optional<KeyTree> saverKey;
    std::optional<RegValue> passwordFlag;
};

RegistryScope::RegistryScope(const Where& where) : backup_(std::make_unique<Backup>())
{
    // All copies are taken before the first deletion. Declared ahead of a SaverProcess, the scope
    // outlives it, so the old settings return only after that process has ended.
    backup_->velantoKeyExisted = static_cast<bool>(OpenKey(kVelantoKey));
    backup_->saverKey = KeyTree::Take(kSaverKey);
    backup_->passwordFlag = ReadValue(kDesktopKey, kPasswordValue);

    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kSaverKey);
    // A key that was not there is as good as a cleared one.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        Fail("cannot clear HKCU\\" + Narrow(kSaverKey) + ": " + LastErrorText(status), where);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kPasswordValue);
}

RegistryScope::~RegistryScope()
{
    // Removes what the test and the saver have written before the old content returns, because
    // Restore does not delete.
    RegDeleteTreeW(HKEY_CURRENT_USER, kSaverKey);
    if (backup_->saverKey) backup_->saverKey->Restore(kSaverKey);
    // Writing below this key creates it, so it is removed with all it holds if it was not there at
    // the start.
    if (!backup_->velantoKeyExisted) RegDeleteTreeW(HKEY_CURRENT_USER, kVelantoKey);

    if (backup_->passwordFlag)
        WriteValue(kDesktopKey, kPasswordValue, backup_->passwordFlag->type, backup_->passwordFlag->data);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kPasswordValue);
}

void RegistryScope::SetRaw(std::wstring_view name, DWORD type, const std::vector<BYTE>& bytes, const Where& where)
{
    WriteValue(kSaverKey, name, type, bytes, where);
}

void RegistryScope::SetDword(std::wstring_view name, DWORD value, const Where& where)
{
    // Stores the bytes in memory order, low byte first: 1500 becomes DC 05 00 00.
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    SetRaw(name, REG_DWORD, std::vector<BYTE>(p, p + 4), where);
}

void RegistryScope::SetString(std::wstring_view name, std::wstring_view value, const Where& where)
{
    SetRaw(name, REG_SZ, Utf16Bytes(value), where);
}

void RegistryScope::SetExpandString(std::wstring_view name, std::wstring_view value, const Where& where)
{
    SetRaw(name, REG_EXPAND_SZ, Utf16Bytes(value), where);
}

void RegistryScope::SetBinary(std::wstring_view name, const std::vector<BYTE>& bytes, const Where& where)
{
    SetRaw(name, REG_BINARY, bytes, where);
}

void RegistryScope::SetPasswordFlag(std::wstring_view value, const Where& where)
{
    // Goes to the desktop key, not the saver's own; the destructor puts that value back
    // separately.
    WriteValue(kDesktopKey, kPasswordValue, REG_SZ, Utf16Bytes(value), where);
}

std::optional<RegValue> RegistryScope::Read(std::wstring_view name) const
{
    return ReadValue(kSaverKey, name);
}

std::optional<DWORD> RegistryScope::ReadDword(std::wstring_view name) const
{
    const auto value = Read(name);
    // A value of another type or length gives the same empty result as a missing one. Read tells
    // them apart.
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    return *reinterpret_cast<const DWORD*>(value->data.data());
}

std::optional<std::wstring> RegistryScope::ReadString(std::wstring_view name) const
{
    const auto value = Read(name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    // Halving the size drops an odd last byte. All closing zeros are then removed, so whether the
    // string was stored with one can be seen only through Read.
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / 2);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

std::vector<std::wstring> RegistryScope::ValueNames() const
{
    std::vector<std::wstring> names;
    // Reads the whole key, subkeys included, to list the names at its top level; a missing key
    // gives an empty list.
    if (const auto tree = KeyTree::Take(kSaverKey))
        for (const auto& value : tree->values)
            names.push_back(value.first);
    return names;
}

bool RegistryScope::KeyExists() const
{
    return static_cast<bool>(OpenKey(kSaverKey));
}

//--- Test pictures ---------------------------------------------------------------------

void WriteBmp(const std::wstring& path, int width, int height, const std::function<Rgb(int x, int y)>& pixel,
              const Where& where)
{
    if (width <= 0 || height <= 0)
        Fail("a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels", where);
    WriteFileBytes(path, EncodeBmp(width, height, pixel), where);
}

void WriteBmp(const std::wstring& path, int width, int height, Rgb colour, const Where& where)
{
    WriteBmp(
        path, width, height, [&](int, int) { return colour; }, where);
}

Rgb Quadrants::At(int x, int y, int width, int height) const
{
    // With an odd size the middle column or row goes to the right or bottom part: of 5 columns, 0
    // and 1 are left, 2 to 4 right.
    const bool left = x < width / 2, top = y < height / 2;
    return top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
}

void WriteBmp(const std::wstring& path, int width, int height, const Quadrants& colours, const Where& where)
{
    WriteBmp(
        path, width, height, [&](int x, int y) { return colours.At(x, y, width, height); }, where);
}

std::wstring CopyTestData(std::wstring_view name, const std::wstring& folder, const Where& where)
{
    const std::wstring source = TestDataDir() + L"\\" + std::wstring(name);
    const std::wstring target = folder + L"\\" + std::wstring(name);
    // FALSE lets the copy replace a file of that name already in the folder.
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
        Fail("cannot copy " + Narrow(source) + " to " + Narrow(target) + ": " + LastErrorText(), where);
    return target;
}

}  // namespace e2e
