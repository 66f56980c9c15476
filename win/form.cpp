/*
 * Ties a window to its Form object through the window's user data: WindowProc stores the pointer
 * at WM_NCCREATE and passes later messages to WndProc, until Destroy or the destructor clears it.
 * Create must come before Show and ShowModal. ShowModal runs a message loop of its own inside the
 * caller's, until a modal result is set or the program ends.
 */
#include "win/form.h"

#include "win/application.h"
#include "win/error.h"
#include "win/window_class.h"

#include <vector>


namespace win {

namespace {

Form* FormOf(HWND window)
{
    return reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The windows a modal form disables while it is shown.
struct DisabledWindows {
    HWND self;
    std::vector<HWND> windows;
};

BOOL CALLBACK DisableOtherWindow(HWND window, LPARAM param)
{
    auto* disabled = reinterpret_cast<DisabledWindows*>(param);
    // Only windows that are enabled now are noted, so nested modal forms each restore their own
    // share: if A has disabled the main form and then opens B, B notes A but not the main form,
    // which stays disabled until A ends.
    if (window != disabled->self && IsWindowVisible(window) && IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        disabled->windows.push_back(window);
    }
    return TRUE;
}

}  // namespace

Form::~Form()
{
    // The derived part of the object is gone by now, so the link is cut first: messages sent
    // during DestroyWindow then go to DefWindowProcW, not to WndProc.
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void Form::CreateParams(FormParams& params)
{
    params.owner = Application::Get().Handle();
    params.background = GetSysColorBrush(COLOR_BTNFACE);
}

void Form::Create()
{
    FormParams params;
    CreateParams(params);
    RegisterWindowClass({ClassName(), WindowProc, CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), params.background,
                         params.icon});
    window_ = CreateWindowExW(params.exStyle, ClassName(), params.caption.c_str(), params.style & ~WS_VISIBLE,
                              params.x, params.y, params.width, params.height, params.owner, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (!window_) Raise(Error(L"Fenster konnte nicht erzeugt werden", L"EOSError"));
    Application::Get().Guard([this] { FormCreate(); });
}

void Form::Destroy()
{
    Application::Get().Guard([this] { FormDestroy(); });
    if (window_) {
        HWND window = window_;
        // Emptied before the window goes, so the destructor finds nothing left to destroy.
        window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

void Form::Show()
{
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
}

void Form::Hide()
{
    ShowWindow(window_, SW_HIDE);
}

bool Form::Visible() const
{
    return window_ && IsWindowVisible(window_);
}

int Form::ShowModal()
{
    DisabledWindows disabled{window_, {}};
    EnumThreadWindows(GetCurrentThreadId(), DisableOtherWindow, reinterpret_cast<LPARAM>(&disabled));

    modal_ = true;
    // A result left from an earlier showing would end the loop at once.
    modalResult_ = mrNone;
    Show();
    SetForegroundWindow(window_);
    Application& app = Application::Get();
    while (modalResult_ == mrNone && !app.Terminated()) {
        if (!app.HandleMessage()) PostQuitMessage(0);  // for the outer loop
    }
    // Enabled before the form hides: Windows does not activate a disabled window, so hiding first
    // could bring another program to the front.
    for (HWND window : disabled.windows)
        EnableWindow(window, TRUE);
    Hide();
    modal_ = false;
    return modalResult_;
}

void Form::Close()
{
    FormClose();
    // The main form is tested first, so closing it ends the program even while it is modal.
    // Another modal form only gets its result here; ShowModal hides it after its loop.
    if (Application::Get().MainForm() == this)
        Application::Get().Terminate();
    else if (modal_)
        modalResult_ = mrCancel;
    else
        Hide();
}

// Null also for a WM_COMMAND from a menu or an accelerator and for the window's own scroll bars,
// where lParam is 0.
HWND Form::ControlMessageTarget(const Message& message)
{
    switch (message.Msg) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_VSCROLL:
    case WM_HSCROLL:
        return reinterpret_cast<HWND>(message.LParam);
    case WM_NOTIFY:
        return reinterpret_cast<NMHDR*>(message.LParam)->hwndFrom;
    case WM_DRAWITEM:
        return reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam)->hwndItem;
    default:
        return nullptr;
    }
}

void Form::WndProc(Message& message)
{
    switch (message.Msg) {
    case WM_CLOSE:
        Close();
        message.Result = 0;
        return;
    case WM_SETCURSOR:
        if (cursorSet_ && LOWORD(message.LParam) == HTCLIENT) {
            ::SetCursor(cursor_);
            message.Result = TRUE;
            return;
        }
        break;
    }
    message.Result = DefWindowProcW(window_, message.Msg, message.WParam, message.LParam);
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Stored here because WndProc needs it for messages such as WM_CREATE, which arrive before
        // CreateWindowExW returns.
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    Form* form = FormOf(window);
    // No form is linked before WM_NCCREATE (WM_GETMINMAXINFO can come earlier) or after the link
    // is cut.
    if (!form) return DefWindowProcW(window, msg, wParam, lParam);

    Message message{msg, wParam, lParam, 0};
    try {
        form->WndProc(message);
    } catch (const std::exception& error) {
        Application::Get().HandleException(error);
    }
    return message.Result;
}

}  // namespace win
