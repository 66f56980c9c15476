#include "ui/dialog_form.h"

#include "ui/dpi.h"
#include "win/handles.h"

#include <algorithm>

namespace ui {

DialogForm::DialogForm(int clientWidth, int clientHeight, COLORREF color)
    : client_{clientWidth, clientHeight}, color_(color), brush_(CreateSolidBrush(color))
{
}

void DialogForm::Add(WinControl& control)
{
    controls_.push_back(&control);
}

void DialogForm::Add(GraphicControl& control)
{
    graphics_.push_back(&control);
}

void DialogForm::CreateParams(FormParams& params)
{
    Form::CreateParams(params);
    // No WS_CLIPCHILDREN: a group box paints only its frame and relies on the
    // form to paint the area inside it.
    params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    params.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
    params.background = ColorBrush();
    // Created on the primary monitor, so that the window starts with that
    // monitor's DPI; WM_CREATE sizes and centres it.
    SIZE size = WindowSizeForClient(client_, params.style, params.exStyle, PrimaryMonitorDpi());
    params.x = 0;
    params.y = 0;
    params.width = size.cx;
    params.height = size.cy;
}

void DialogForm::CreateControls()
{
    fonts_.SetDpi(WindowDpi(Handle()));
    int id = 1;
    for (WinControl* control : controls_)
        control->CreateOn(*this, id++);
    Layout(Dpi());
    CentreOnScreen();
}

void DialogForm::Layout(int dpi)
{
    fonts_.SetDpi(dpi);
    for (WinControl* control : controls_)
        control->ApplyDpi(dpi);
    InvalidateRect(Handle(), nullptr, TRUE);
}

namespace {

SIZE OuterSize(HWND window, SIZE client, int dpi)
{
    auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    return WindowSizeForClient({base::ScaleForDpi(client.cx, dpi), base::ScaleForDpi(client.cy, dpi)}, style, exStyle,
                               dpi);
}

}  // namespace

void DialogForm::CentreOnScreen()
{
    SIZE size = OuterSize(Handle(), client_, Dpi());
    HMONITOR monitor = MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    const RECT& screen = info.rcMonitor;
    int x = screen.left + (screen.right - screen.left - size.cx) / 2;
    int y = screen.top + (screen.bottom - screen.top - size.cy) / 2;
    SetWindowPos(Handle(), nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogForm::OnDpiChanged(int dpi, const RECT& suggested)
{
    Layout(dpi);
    SIZE size = OuterSize(Handle(), client_, dpi);
    SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

WinControl* DialogForm::ControlOf(HWND window) const
{
    for (WinControl* control : controls_) {
        if (control->Owns(window)) return control;
    }
    return nullptr;
}

WinControl* DialogForm::FocusedControl() const
{
    HWND focus = GetFocus();
    return focus ? ControlOf(focus) : nullptr;
}

bool DialogForm::OtherButtonFocused(const WinControl* button) const
{
    WinControl* focused = FocusedControl();
    return focused && focused != button && focused->IsPushButton();
}

void DialogForm::ButtonFocusChanged()
{
    if (defaultButton_ && defaultButton_->Handle()) InvalidateRect(defaultButton_->Handle(), nullptr, FALSE);
}

bool DialogForm::ForwardToOwner(Message& message)
{
    HWND target = ControlMessageTarget(message);
    WinControl* control = target ? ControlOf(target) : nullptr;
    return control && control->ParentMessage(message);
}

void DialogForm::Paint()
{
    win::PaintDc paint(Handle());
    PaintGraphics(paint.get());
}

void DialogForm::PaintGraphics(HDC dc)
{
    for (const GraphicControl* graphic : graphics_)
        graphic->Paint(dc, Dpi());
}

void DialogForm::FocusFirst()
{
    auto first = std::find_if(tabOrder_.begin(), tabOrder_.end(), [](WinControl* c) { return c->CanFocus(); });
    if (first != tabOrder_.end()) (*first)->SetFocus();
}

void DialogForm::SelectNext(bool forward)
{
    if (tabOrder_.empty()) return;
    auto count = static_cast<std::ptrdiff_t>(tabOrder_.size());
    auto current = std::find(tabOrder_.begin(), tabOrder_.end(), FocusedControl());
    std::ptrdiff_t start = current == tabOrder_.end() ? (forward ? -1 : 0) : current - tabOrder_.begin();
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        std::ptrdiff_t index = ((start + (forward ? step : -step)) % count + count) % count;
        if (tabOrder_[static_cast<size_t>(index)]->CanFocus()) {
            tabOrder_[static_cast<size_t>(index)]->SetFocus();
            return;
        }
    }
}

bool DialogForm::DialogKey(WPARAM key)
{
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    WinControl* focused = FocusedControl();
    switch (key) {
        case VK_TAB:
            if (control || alt) return false;
            SelectNext(GetKeyState(VK_SHIFT) >= 0);
            return true;
        case VK_RETURN:
            // The handler reads the fields as they are: a number field that
            // still has the focus is not limited first.
            if (focused && focused->IsPushButton() && focused->Enabled())
                focused->Click();
            else if (defaultButton_ && defaultButton_->Enabled() && defaultButton_->Visible())
                defaultButton_->Click();
            return true;
        case VK_ESCAPE:
            return true;
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
            return focused && focused->MoveInGroup(key == VK_DOWN || key == VK_RIGHT);
        default:
            return false;
    }
}

bool DialogForm::PreTranslateMessage(MSG& msg)
{
    if (msg.message == WM_KEYDOWN) return DialogKey(msg.wParam);
    return false;
}

void DialogForm::WndProc(Message& message)
{
    if (ForwardToOwner(message)) return;
    switch (message.Msg) {
        case WM_CREATE:
            CreateControls();
            message.Result = 0;
            return;
        case WM_PAINT:
            Paint();
            message.Result = 0;
            return;
        case WM_PRINTCLIENT: {
            // Controls drawn with visual styles ask for the background beneath them.
            auto dc = reinterpret_cast<HDC>(message.WParam);
            RECT client;
            GetClientRect(Handle(), &client);
            FillRect(dc, &client, ColorBrush());
            PaintGraphics(dc);
            message.Result = 0;
            return;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            SetBkColor(reinterpret_cast<HDC>(message.WParam), color_);
            message.Result = reinterpret_cast<LRESULT>(ColorBrush());
            return;
        case WM_ACTIVATE:
            if (LOWORD(message.WParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(Handle(), focus)) lastFocus_ = focus;
            } else if (lastFocus_ && IsWindow(lastFocus_) && IsChild(Handle(), lastFocus_) &&
                       IsWindowEnabled(lastFocus_)) {
                ::SetFocus(lastFocus_);
            } else {
                FocusFirst();
            }
            message.Result = 0;
            return;
        case WM_DPICHANGED:
            OnDpiChanged(HIWORD(message.WParam), *reinterpret_cast<RECT*>(message.LParam));
            message.Result = 0;
            return;
    }
    Form::WndProc(message);
}

}  // namespace ui
