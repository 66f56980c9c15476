#pragma once
// What window_log.dll writes inside a program the tests started, as the
// program creates and shows its windows: an in-context WinEvent hook that
// the system calls in the program's own thread, before CreateWindowEx
// returns. An out-of-context hook would be told later (on Windows too), when
// a window destroyed at once is already gone and its class can no longer be
// read. The log is shared memory named after the program's process id,
// which the test creates before the program runs and reads while and after
// it runs.

#include <windows.h>

#include <cstdint>
#include <string>

namespace test_support::window_log {

// The hook procedure the library exports (a WINEVENTPROC).
inline constexpr char kHookProcedure[] = "WindowLogEvent";

inline std::wstring MappingName(DWORD processId)
{
    return L"Local\\VelantoWindowLog-" + std::to_wstring(processId);
}

struct Entry {
    std::uint64_t hwnd;
    std::uint32_t event;  // EVENT_OBJECT_CREATE or EVENT_OBJECT_SHOW
    std::uint32_t flags;  // kVisible | kTopLevel
    std::int32_t rect[4];
    wchar_t className[128];
    wchar_t title[256];
    volatile LONG complete;  // set last: the entry may be read
};

inline constexpr std::uint32_t kVisible = 1, kTopLevel = 2;
inline constexpr LONG kCapacity = 2048;

struct Log {
    volatile LONG claimed;  // entries taken so far (may pass kCapacity: those are dropped)
    Entry entries[kCapacity];
};

}  // namespace test_support::window_log
