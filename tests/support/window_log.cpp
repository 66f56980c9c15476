// window_log.dll: the hook of window_log.h, run inside the program the test
// started. It only copies what the window says of itself into the log: it
// must not change what the program does.

#include "tests/support/window_log.h"

#include <iterator>

namespace {

using namespace test_support::window_log;

Log* OpenLog()
{
    static Log* log = nullptr;
    if (log) return log;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, MappingName(GetCurrentProcessId()).c_str());
    if (!mapping) return nullptr;
    // Kept open for the life of the process, as the view is.
    log = static_cast<Log*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(Log)));
    return log;
}

}  // namespace

extern "C" __declspec(dllexport) void CALLBACK
    WindowLogEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    if (!hwnd || object != OBJID_WINDOW || child != CHILDID_SELF) return;
    if (event != EVENT_OBJECT_CREATE && event != EVENT_OBJECT_SHOW) return;
    Log* log = OpenLog();
    if (!log) return;
    const LONG index = InterlockedIncrement(&log->claimed) - 1;
    if (index >= kCapacity) return;
    Entry& entry = log->entries[index];
    entry.hwnd = reinterpret_cast<std::uintptr_t>(hwnd);
    entry.event = event;
    entry.flags =
        (IsWindowVisible(hwnd) ? kVisible : 0) | (GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow() ? kTopLevel : 0);
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    entry.rect[0] = rect.left;
    entry.rect[1] = rect.top;
    entry.rect[2] = rect.right;
    entry.rect[3] = rect.bottom;
    entry.className[0] = entry.title[0] = L'\0';
    GetClassNameW(hwnd, entry.className, static_cast<int>(std::size(entry.className)));
    // The window's own text, read without a message: the program's window
    // procedure may not be ready for one while it is being created.
    InternalGetWindowText(hwnd, entry.title, static_cast<int>(std::size(entry.title)));
    InterlockedExchange(&entry.complete, 1);
}
