/*
 * Draws a line of text in place of the system's static control and turns mouse presses on it into
 * events. CreateOn makes the window and hooks its messages, which HandleSubclassMessage then gets
 * before the static control does. The caption is held in caption_, for measuring and drawing, and
 * in the window's text, and SetCaption keeps the two in step. ApplyDpi needs both window and form,
 * so CreateOn has to come first.
 */
#include "ui/label.h"

#include "base/text.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"
#include "win/handles.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

Label::~Label()
{
    win::RemoveSubclass(window_, *this);
}

void Label::SetCaption(std::wstring caption)
{
    // Stored first, because ApplyDpi measures caption_. Before CreateOn nothing else happens, and
    // the window is later made with this text.
    caption_ = std::move(caption);
    if (window_) {
        SetWindowTextW(window_, caption_.c_str());
        ApplyDpi(form_->Dpi());
    }
}

void Label::CreateOn(DialogForm& form, int id)
{
    // SS_NOTIFY: a label that takes clicks must get the mouse, which the
    // static control otherwise passes through to the form.
    DWORD style = SS_LEFTNOWORDWRAP | (OnClick || OnDblClick ? SS_NOTIFY : 0);
    // The style is fixed here, so a handler has to be set before CreateOn for the label to get the
    // mouse.
    window_ = MakeWindow(form, id, L"Static", caption_, style);
    win::Subclass(window_, *this);
}

void Label::ApplyDpi(int dpi)
{
    RECT rect = ScaledBounds(dpi);
    // The "&" is not drawn, so it must not count towards the width.
    SIZE text = TextExtent(CurrentFont(), base::WithoutAccessKey(caption_));
    int width = std::max<int>(rect.right - rect.left, text.cx);
    int height = std::max<int>(rect.bottom - rect.top, text.cy);
    int left = rect.left;
    // Keeps the designed centre: bounds from 100 to 180 with a text 100 wide give (100 + 180 -
    // 100) / 2 = 90, so the label spans 90 to 190 around the same 140.
    if (alignment_ == Alignment::Center) left = (rect.left + rect.right - width) / 2;
    SetWindowPos(window_, nullptr, left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
    InvalidateRect(window_, nullptr, TRUE);
}

wchar_t Label::AccessKey() const
{
    return focusControl_ ? AccessKeyOfCaption(caption_) : 0;
}

void Label::OnAccessKey()
{
    if (focusControl_ && focusControl_->CanFocus()) focusControl_->FocusByKeyboard();
}

void Label::Paint()
{
    win::PaintDc paint(window_);
    HDC dc = paint.get();
    RECT client;
    GetClientRect(window_, &client);
    // WM_ERASEBKGND erases nothing, so the background has to be filled here, in the same pass as
    // the text.
    FillRect(dc, &client, form_->ColorBrush());
    win::SelectGuard font(dc, CurrentFont());
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, form_->TextColor());
    // While the window's state hides access keys, DT_HIDEPREFIX drops the underline but still
    // keeps the "&" itself from being drawn.
    bool hideAccessKey = SendMessageW(window_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL;
    UINT format = DT_SINGLELINE | DT_TOP | (alignment_ == Alignment::Center ? DT_CENTER : DT_LEFT) |
                  (hideAccessKey ? DT_HIDEPREFIX : 0);
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &client, format);
}

LRESULT Label::HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_UPDATEUISTATE: {
            // The default handling updates the state that Paint queries, so it runs before the
            // repaint is asked for.
            LRESULT result = DefSubclassProc(window, msg, wParam, lParam);
            InvalidateRect(window, nullptr, FALSE);
            return result;
        }
        case WM_SETCURSOR:
            if (cursor_ && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(cursor_);
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
            // With the capture, the release arrives even when the mouse has left the label by
            // then.
            SetCapture(window);
            clicked_ = true;
            return 0;
        case WM_LBUTTONDBLCLK:
            SetCapture(window);
            clicked_ = false;
            Fire(OnDblClick);
            return 0;
        case WM_LBUTTONUP: {
            // Read before ReleaseCapture, which sends WM_CAPTURECHANGED and so clears clicked_.
            bool click = clicked_;
            clicked_ = false;
            if (GetCapture() == window) ReleaseCapture();
            RECT client;
            GetClientRect(window, &client);
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (click && PtInRect(&client, at)) Fire(OnClick);
            return 0;
        }
        case WM_CAPTURECHANGED:
            clicked_ = false;
            return 0;
    }
    return DefSubclassProc(window, msg, wParam, lParam);
}

}  // namespace ui
