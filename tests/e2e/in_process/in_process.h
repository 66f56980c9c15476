#pragma once
// Requests that a test answers inside the program under test, for what Wine
// keeps per process: the system colours (a scheme switched in another
// process stays unseen by a running one), icons, fonts and scroll bars (their
// handles and state cannot be read from another process). The library
// e2e_in_process.dll is hooked into the thread of a window of the program
// (WH_GETMESSAGE); a request is a message posted to that window, and a reply
// is posted back to the window named in the request.

#include <windows.h>

namespace e2e::in_process {

inline constexpr wchar_t kRequestMessage[] = L"Velanto.Test.InProcess.Request";
inline constexpr wchar_t kReplyMessage[] = L"Velanto.Test.InProcess.Reply";
// The hook procedure the library exports.
inline constexpr char kHookProcedure[] = "InProcessRequestHook";

// wParam of a request: MAKEWPARAM(Request, argument). lParam: the colour for
// SetSysColor, else the window that gets the reply. wParam of a reply: the
// request's wParam; lParam: the answer, -1 when it could not be had.
enum class Request : WORD {
    SetSysColor = 1,          // argument: COLOR_* index; SetSysColors as a scheme switch does
    IconWidth = 2,            // argument: ICON_SMALL or ICON_BIG; width of WM_GETICON's colour bitmap
    ListItemWidth = 3,        // argument: entry; its text's width in the list's font
    HorizontalScrollEnd = 4,  // position plus page of the window's horizontal scroll bar
    ClassIconWidth = 5,       // width of the window class's icon (GCLP_HICON)
};

}  // namespace e2e::in_process
