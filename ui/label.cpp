#include "ui/label.h"

#include "ui/dialog_form.h"
#include "ui/dpi.h"
#include "win/handles.h"

#include <windowsx.h>

#include <algorithm>

namespace ui {

namespace {

// Our tests find the control by this class name: it stays as it has always
// been.
constexpr wchar_t labelClass[] = L"TLabel";

}  // namespace

void Label::SetCaption(std::wstring caption)
{
    caption_ = std::move(caption);
    if (window_) {
        SetWindowTextW(window_, caption_.c_str());
        ApplyDpi(form_->Dpi());
    }
}

void Label::CreateOn(DialogForm& form, int id)
{
    RegisterControlClass(labelClass, LoadCursorW(nullptr, IDC_ARROW));
    window_ = MakeWindow(form, id, labelClass, caption_, 0);
}

void Label::ApplyDpi(int dpi)
{
    RECT rect = ScaledBounds(dpi);
    SIZE text = TextExtent(CurrentFont(), caption_);
    int width = std::max<int>(rect.right - rect.left, text.cx);
    int height = std::max<int>(rect.bottom - rect.top, text.cy);
    int left = rect.left;
    if (alignment_ == Alignment::Center) left = (rect.left + rect.right - width) / 2;
    SetWindowPos(window_, nullptr, left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_, nullptr, TRUE);
}

void Label::Paint()
{
    win::PaintDc paint(window_);
    HDC dc = paint.get();
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, form_->ColorBrush());
    win::SelectGuard font(dc, CurrentFont());
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColor_ != CLR_INVALID ? textColor_ : GetSysColor(COLOR_WINDOWTEXT));
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_TOP | (alignment_ == Alignment::Center ? DT_CENTER : DT_LEFT);
    DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &client, format);
}

LRESULT Label::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETCURSOR:
            if (cursor_ && LOWORD(lParam) == HTCLIENT) {
                ::SetCursor(cursor_);
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
            SetCapture(window_);
            clicked_ = true;
            return 0;
        case WM_LBUTTONDBLCLK:
            SetCapture(window_);
            clicked_ = false;
            Fire(OnDblClick);
            return 0;
        case WM_LBUTTONUP: {
            bool click = clicked_;
            clicked_ = false;
            if (GetCapture() == window_) ReleaseCapture();
            RECT client;
            GetClientRect(window_, &client);
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (click && PtInRect(&client, at)) Fire(OnClick);
            return 0;
        }
        case WM_CAPTURECHANGED:
            clicked_ = false;
            return 0;
    }
    return DefWindowProcW(window_, msg, wParam, lParam);
}

}  // namespace ui
