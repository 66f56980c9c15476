// e2e_in_process.dll: answers the requests of in_process.h inside the thread
// it is hooked into.

#include "tests/e2e/in_process/in_process.h"

namespace {

using e2e::in_process::Request;

// GetIconInfo hands out copies of the bitmaps, which must be deleted here; the icon itself stays
// with its owner. A monochrome icon has no colour bitmap, so its mask gives the width. -1 means no
// icon or a failed query.
LONG_PTR WidthOf(HICON icon)
{
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return -1;
    BITMAP bitmap{};
    const bool read = GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap) != 0;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return read ? bitmap.bmWidth : -1;
}

LONG_PTR IconWidth(HWND window, WPARAM which)
{
    return WidthOf(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0)));
}

// Measures in the list's own font, as a fresh DC would use the system's default one. Empty items,
// errors and texts over 4000 characters give -1; the buffer's extra element holds the terminator.
LONG_PTR ListItemWidth(HWND list, WPARAM index)
{
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (length <= 0 || length > 4000) return -1;
    wchar_t text[4001] = {};
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    HDC dc = GetDC(list);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    const bool measured = GetTextExtentPoint32W(dc, text, static_cast<int>(length), &size);
    SelectObject(dc, before);
    ReleaseDC(list, dc);
    return measured ? size.cx : -1;
}

// The scroll unit just past the visible part: position 30 with a page of 100 gives 130.
LONG_PTR HorizontalScrollEnd(HWND window)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(window, SB_HORZ, &info)) return -1;
    return info.nPos + static_cast<LONG_PTR>(info.nPage);
}

// The low word of wParam names the request, the high word its argument. lParam is the window to
// reply to, except for SetSysColor, where it carries the colour and so no reply is sent. An
// unknown request is answered with -1.
void Answer(const MSG& msg)
{
    const auto request = static_cast<Request>(LOWORD(msg.wParam));
    const WORD argument = HIWORD(msg.wParam);
    if (request == Request::SetSysColor) {
        const INT index = argument;
        const COLORREF colour = static_cast<COLORREF>(msg.lParam);
        SetSysColors(1, &index, &colour);
        return;
    }
    LONG_PTR answer = -1;
    if (request == Request::IconWidth) answer = IconWidth(msg.hwnd, argument);
    if (request == Request::ListItemWidth) answer = ListItemWidth(msg.hwnd, argument);
    if (request == Request::HorizontalScrollEnd) answer = HorizontalScrollEnd(msg.hwnd);
    if (request == Request::ClassIconWidth)
        answer = WidthOf(reinterpret_cast<HICON>(GetClassLongPtrW(msg.hwnd, GCLP_HICON)));
    // Posted, not sent, so that the hooked thread never waits for the asker; wParam goes back
    // unchanged to show which request is answered.
    PostMessageW(reinterpret_cast<HWND>(msg.lParam), RegisterWindowMessageW(e2e::in_process::kReplyMessage), msg.wParam,
                 answer);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK InProcessRequestHook(int code, WPARAM removed, LPARAM lp)
{
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    // A message that is only peeked at stays queued and comes by again; answering on removal alone
    // avoids a second reply.
    if (code == HC_ACTION && removed == PM_REMOVE &&
        msg->message == RegisterWindowMessageW(e2e::in_process::kRequestMessage))
        Answer(*msg);
    return CallNextHookEx(nullptr, code, removed, lp);
}
