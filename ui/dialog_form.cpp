/*
 * Runs a dialog window: creates and scales its controls, paints its background graphics, and
 * handles keyboard, focus and colours. Controls are registered with Add before the window exists;
 * WM_CREATE then creates them, lays them out and centres the form. WndProc offers each message to
 * the control it concerns before handling it itself, while keys arrive earlier, through
 * PreTranslateMessage. The client size is kept in design units and scaled afresh for each DPI, so
 * Layout can run again whenever the DPI changes.
 */
#include "ui/dialog_form.h"

#include "ui/dpi.h"
#include "win/handles.h"

#include <algorithm>

namespace ui {

DialogForm::DialogForm(int clientWidth, int clientHeight) : client_{clientWidth, clientHeight} {}

// Fixed colours do not follow the system, so one brush serves for the life of the form.
DialogForm::DialogForm(int clientWidth, int clientHeight, FixedColors colors)
    : client_{clientWidth, clientHeight}, fixedColors_(colors), fixedBrush_(CreateSolidBrush(colors.face))
{
}

COLORREF DialogForm::Color() const
{
    return fixedColors_ ? fixedColors_->face : GetSysColor(COLOR_BTNFACE);
}

COLORREF DialogForm::TextColor() const
{
    return fixedColors_ ? fixedColors_->text : GetSysColor(COLOR_WINDOWTEXT);
}

// The system's brush is asked for each time: a change of the colours may
// replace it.
HBRUSH DialogForm::ColorBrush() const
{
    return fixedColors_ ? static_cast<HBRUSH>(fixedBrush_.get()) : GetSysColorBrush(COLOR_BTNFACE);
}

void DialogForm::Add(WinControl& control)
{
    // Keeps only the address and takes no ownership. The order of the calls gives the window ids
    // and decides which control wins a shared access key.
    controls_.push_back(&control);
}

void DialogForm::Add(GraphicControl& control)
{
    // Painted in the order added, so a later graphic covers an earlier one.
    graphics_.push_back(&control);
}

void DialogForm::CreateParams(FormParams& params)
{
    Form::CreateParams(params);
    // No WS_CLIPCHILDREN: a group box paints only its frame and relies on the
    // form to paint the area inside it.
    params.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    params.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
    // The class brush of a system colour follows the colour by itself.
    params.background = fixedColors_ ? ColorBrush() : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    if (iconId_) params.icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId_));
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
    // Ids count up from 1 in the order of Add: the third control gets 3.
    int id = 1;
    for (WinControl* control : controls_)
        control->CreateOn(*this, id++);
    Layout(Dpi());
    CentreOnScreen();
    // Sent once the controls exist, since the form passes the state down to its children. If the
    // setting cannot be read, `cues` stays FALSE and the underlines are hidden until Alt is
    // pressed.
    BOOL cues = FALSE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(cues ? UIS_CLEAR : UIS_SET, UISF_HIDEACCEL), 0);
}

void DialogForm::Layout(int dpi)
{
    // The fonts come first, so that controls asking for one in ApplyDpi get it at the new size.
    // The form's own size is left to the callers.
    fonts_.SetDpi(dpi);
    for (WinControl* control : controls_)
        control->ApplyDpi(dpi);
    ApplyIcons(dpi);
    InvalidateRect(Handle(), nullptr, TRUE);
}

// Large and small, each at its size for the DPI, so that neither is a
// blurred copy of the other. The old ones go once the window has let go.
void DialogForm::ApplyIcons(int dpi)
{
    if (!iconId_) return;
    auto load = [&](int metric) {
        int size = SystemMetricForDpi(metric, dpi);
        return win::unique_hicon(static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconId_), IMAGE_ICON, size, size, 0)));
    };
    win::unique_hicon big = load(SM_CXICON);
    win::unique_hicon small = load(SM_CXSMICON);
    // WM_SETICON does not hand over ownership, so the members below must keep both icons alive
    // while the window shows them.
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
}

// The system controls among ours (the number fields' buttons) hear of new
// colours only from their parent; then everything is drawn again.
void DialogForm::ColorsChanged(UINT msg)
{
    // Windows sends WM_SYSCOLORCHANGE to top-level windows only, but WM_THEMECHANGED to every
    // window, so only the first is passed on.
    if (msg == WM_SYSCOLORCHANGE) {
        for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
    }
    // Runs before the redraw, so that whatever a derived form updates here is already in place
    // when painting starts.
    OnColorsChanged();
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

namespace {

// Turns a client size in design units into the window's outer size: 400 x 300 at 144 dpi is a
// client area of 600 x 450, plus the frame for that DPI. The styles are read from the window, so
// the frame matches its present state.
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
    // The whole monitor counts, taskbar included. On a monitor from 1920 to 3840 a window 600 wide
    // gets x = 1920 + (1920 - 600) / 2 = 2580.
    const RECT& screen = info.rcMonitor;
    int x = screen.left + (screen.right - screen.left - size.cx) / 2;
    int y = screen.top + (screen.bottom - screen.top - size.cy) / 2;
    SetWindowPos(Handle(), nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogForm::OnDpiChanged(int dpi, const RECT& suggested)
{
    Layout(dpi);
    SIZE size = OuterSize(Handle(), client_, dpi);
    // Only the position is taken from the suggestion. The size comes from the design size, so
    // rounding does not add up over repeated changes.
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
    // Only push buttons count: with the focus in a text field the default button keeps its frame.
    return focused && focused != button && focused->IsPushButton();
}

void DialogForm::ButtonFocusChanged()
{
    // Nothing is erased, because the button fills its own background. A default button without a
    // window yet is skipped.
    if (defaultButton_ && defaultButton_->Handle()) InvalidateRect(defaultButton_->Handle(), nullptr, FALSE);
}

bool DialogForm::ForwardToOwner(Message& message)
{
    // False means that no control took the message, and WndProc goes on with it.
    HWND target = ControlMessageTarget(message);
    WinControl* control = target ? ControlOf(target) : nullptr;
    return control && control->ParentMessage(message);
}

void DialogForm::Paint()
{
    // Needed even without graphics: beginning the paint marks the area as valid, and otherwise
    // WM_PAINT would come again and again.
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
    // With the focus outside the tab order, -1 makes the first step forward land on index 0, and 0
    // makes the first step back land on the last.
    std::ptrdiff_t start = current == tabOrder_.end() ? (forward ? -1 : 0) : current - tabOrder_.begin();
    // The last step comes back to the starting control, so the search ends even if no other can
    // take the focus.
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, hence the second one: with 4
        // controls, going back from 0 gives (-1 + 4) % 4 = 3.
        std::ptrdiff_t index = ((start + (forward ? step : -step)) % count + count) % count;
        if (tabOrder_[static_cast<size_t>(index)]->CanFocus()) {
            tabOrder_[static_cast<size_t>(index)]->FocusByKeyboard();
            return;
        }
    }
}

void DialogForm::ShowAccessKeys()
{
    SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
}

// The first visible, enabled control whose access key it is; a key that is
// none of them goes on to the system, which beeps.
bool DialogForm::AccessKeyPressed(wchar_t key)
{
    // Compared in upper case, so AccessKey has to return its letter in upper case too.
    wchar_t upper[2] = {key, 0};
    CharUpperW(upper);
    auto match = std::find_if(controls_.begin(), controls_.end(), [&](WinControl* c) {
        return c->AccessKey() == upper[0] && c->Visible() && c->Enabled();
    });
    if (match == controls_.end()) return false;
    ShowAccessKeys();
    (*match)->OnAccessKey();
    return true;
}

bool DialogForm::DialogKey(WPARAM key)
{
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    WinControl* focused = FocusedControl();
    switch (key) {
        case VK_TAB:
            // Tab with Ctrl or Alt is not ours and goes on to normal dispatch.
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
            // Taken even if no button reacted, so the focused control does not get the key.
            return true;
        // Swallowed without any action: Escape does not close the form.
        case VK_ESCAPE:
            return true;
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
            // False outside a group lets the control use the arrow itself, for instance to move a
            // caret.
            return focused && focused->MoveInGroup(key == VK_DOWN || key == VK_RIGHT);
        default:
            return false;
    }
}

bool DialogForm::PreTranslateMessage(MSG& msg)
{
    switch (msg.message) {
        case WM_KEYDOWN: {
            WinControl* focused = FocusedControl();
            // The focused control has first claim on a key, before Tab, Enter, Escape and the
            // arrows get their dialog meaning.
            if (focused && focused->KeyPressed(msg.wParam)) return true;
            return DialogKey(msg.wParam);
        }
        case WM_SYSKEYDOWN:
            // The key is still passed on: the system needs it for Alt combinations, and WM_SYSCHAR
            // below comes from translating such key presses.
            if (msg.wParam == VK_MENU) ShowAccessKeys();
            return false;
        case WM_SYSCHAR:
            return AccessKeyPressed(static_cast<wchar_t>(msg.wParam));
        default:
            return false;
    }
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
            // This DC has not been erased, so the background goes in before the graphics.
            FillRect(dc, &client, ColorBrush());
            PaintGraphics(dc);
            message.Result = 0;
            return;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            auto dc = reinterpret_cast<HDC>(message.WParam);
            SetTextColor(dc, TextColor());
            // The same colour as the brush returned below; otherwise the text would stand on a box
            // of another colour.
            SetBkColor(dc, Color());
            message.Result = reinterpret_cast<LRESULT>(ColorBrush());
            return;
        }
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            ColorsChanged(message.Msg);
            message.Result = 0;
            return;
        case WM_ACTIVATE:
            if (LOWORD(message.WParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Remembered only if it is one of our child windows, so that coming back to the
                // form returns to the same control.
                if (focus && IsChild(Handle(), focus)) lastFocus_ = focus;
            } else if (lastFocus_ && IsWindow(lastFocus_) && IsChild(Handle(), lastFocus_) &&
                       IsWindowEnabled(lastFocus_)) {
                ::SetFocus(lastFocus_);
            } else {
                // Reached on the first activation, and when the remembered window has since been
                // destroyed or disabled.
                FocusFirst();
            }
            // Not passed on to the base class: the default handling would give the focus to the
            // form itself.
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
