/*
 * Runs the life of a top-level window: creation, showing, a modal loop, closing and destruction.
 * Create asks the virtual CreateParams for the settings, registers the class, makes the window and
 * then runs OnCreate. Messages arrive in OnMessage, which wraps them in a record for the virtual
 * WndProc and returns the Result left there. Close and ShowModal work together through modal_ and
 * modalResult_: the loop pumps messages until a result is set or the application terminates.
 */
#include "ui/form.h"

#include "base/error.h"
#include "win/application.h"
#include "win/window_class.h"

#include <vector>

namespace ui {

namespace {

// The other windows of the thread while a modal form is shown: disabled
// on the way in, enabled again on every way out.
class OtherWindowsDisabled {
public:
    explicit OtherWindowsDisabled(HWND self)
    {
        win::ForEachThreadWindow(GetCurrentThreadId(), [&](HWND window) {
            // Windows that are already disabled are not recorded. With one modal form opened from
            // another, the inner one thus enables again only what it disabled itself, and the
            // windows behind the outer form stay blocked.
            if (window != self && IsWindowVisible(window) && IsWindowEnabled(window)) {
                windows_.push_back(window);
                EnableWindow(window, FALSE);
            }
            return true;
        });
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;
    ~OtherWindowsDisabled()
    {
        for (HWND window : windows_)
            EnableWindow(window, TRUE);
    }

private:
    std::vector<HWND> windows_;
};

}  // namespace

void Form::CreateParams(FormParams& params)
{
    params.owner = win::Application::Get().Handle();
    params.background = GetSysColorBrush(COLOR_BTNFACE);
}

void Form::Create()
{
    FormParams params;
    CreateParams(params);
    win::RegisterWindowClass(
        {ClassName(), CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), params.background, params.icon});
    // WS_VISIBLE is masked out even if CreateParams set it, so that OnCreate can finish its work
    // before the window is first seen.
    if (!CreateWindowExW(params.exStyle, ClassName(), params.caption.c_str(), params.style & ~WS_VISIBLE, params.x,
                         params.y, params.width, params.height, params.owner, nullptr, GetModuleHandleW(nullptr),
                         win::CreateParamOf(*this))) {
        window_.release();  // a window that failed after WM_NCCREATE is gone already
        base::Raise(base::Error(L"Fenster konnte nicht erzeugt werden", L"EOSError"));
    }
    win::Application::Get().Guard([this] { OnCreate(); });
}

void Form::Destroy()
{
    // OnDestroy runs while the window still exists, so it can still use Handle().
    win::Application::Get().Guard([this] { OnDestroy(); });
    window_.reset();  // Handle() is nullptr while the window goes
}

void Form::Show()
{
    ShowWindow(Handle(), SW_SHOW);
    // Paints at once instead of waiting until the message queue is empty.
    UpdateWindow(Handle());
}

void Form::Hide()
{
    ShowWindow(Handle(), SW_HIDE);
}

bool Form::Visible() const
{
    return window_ && IsWindowVisible(Handle());
}

int Form::ShowModal()
{
    // On every way out: the other windows enabled first, so that hiding
    // this one hands the activation back to them.
    struct ModalEnd {
        Form& form;
        ~ModalEnd()
        {
            form.modal_ = false;
            form.Hide();
        }
    } modalEnd{*this};
    // Must stay declared after modalEnd: locals are destroyed in reverse order, so the other
    // windows are enabled before this one is hidden. The other way round, Windows would find none
    // of them able to take the activation and could bring another program to the front.
    OtherWindowsDisabled others(Handle());

    modal_ = true;
    // Clears the result of an earlier showing, which would otherwise end the loop before its first
    // message. If the application terminates first, this 0 is what the caller gets.
    modalResult_ = modalResultNone;
    Show();
    SetForegroundWindow(Handle());
    win::Application& app = win::Application::Get();
    while (modalResult_ == modalResultNone && !app.Terminated()) {
        if (!app.HandleMessage()) PostQuitMessage(0);  // for the outer loop
    }
    return modalResult_;
}

void Form::Close()
{
    // OnClose runs first and cannot veto the closing. On a modal form, a result that it sets is
    // overwritten with modalResultCancel below. The main form is tested before modal_, so closing
    // it terminates the program even while it is shown modally.
    OnClose();
    if (win::Application::Get().MainForm() == this)
        win::Application::Get().Terminate();
    else if (modal_)
        modalResult_ = modalResultCancel;
    else
        Hide();
}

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
            // LParam is 0 when the message comes from a menu, an accelerator or the window's own
            // scroll bars; the result is then nullptr, meaning no control.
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
            // Only the client area takes the form's pointer, so the borders keep their sizing
            // arrows. DefWindowProc of a child window asks its parent first, and the TRUE below
            // stops it there, so the pointer also holds over such children.
            if (cursorSet_ && LOWORD(message.LParam) == HTCLIENT) {
                ::SetCursor(cursor_);
                message.Result = TRUE;
                return;
            }
            break;
    }
    message.Result = DefWindowProcW(Handle(), message.Msg, message.WParam, message.LParam);
}

LRESULT Form::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    Message message{msg, wParam, lParam, 0};
    WndProc(message);
    return message.Result;
}

}  // namespace ui
