#pragma once
// A form: one top-level window and one C++ object (win/window_class.h).
// Every message goes to the virtual WndProc; the creation, destroy and
// close handlers are virtual too.

#include "win/application.h"
#include "win/window_class.h"

#include <windows.h>

#include <string>

namespace ui {

// The platform's message record.
struct Message {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// What the window is created with; a form's CreateParams may change it.
struct FormParams {
    std::wstring caption;
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;  // outer size
    int height = CW_USEDEFAULT;
    HWND owner = nullptr;  // the application's hidden window unless changed
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

class Form : public win::TopWindow {
public:
    Form() = default;

    // Creates the window (hidden) and runs OnCreate. An error that leaves
    // OnCreate goes to the application's error box; the form exists all the same.
    void Create() override;
    // Runs OnDestroy and destroys the window.
    void Destroy() override;

    HWND Handle() const override { return window_.get(); }

    void Show() override;
    void Hide();
    bool Visible() const override;
    // Shows the form with every other window of the program disabled and
    // returns its modal result once it is set or the form is closed.
    int ShowModal();
    void SetModalResult(int result) { modalResult_ = result; }
    int ModalResult() const { return modalResult_; }

    // Runs OnClose; closing the main form ends the program, closing a
    // modal form ends its modal showing, any other form is hidden.
    void Close();

    // The mouse pointer over the form; nullptr hides it.
    void SetCursor(HCURSOR cursor)
    {
        cursor_ = cursor;
        cursorSet_ = true;
    }

    // The child window that a message from a control is about (WM_COMMAND,
    // WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR..., scrolling), or nullptr.
    static HWND ControlMessageTarget(const Message& message);

protected:
    virtual void CreateParams(FormParams& params);
    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual void OnClose() {}
    // The usual handling of each message.
    virtual void WndProc(Message& message);

    // Registers (once) and names the window class of this kind of form.
    virtual const wchar_t* ClassName() const { return L"TForm"; }

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) final;
    void Attach(HWND window) final { window_.reset(window); }

    win::unique_attached_hwnd window_;  // from WM_NCCREATE on
    HBRUSH background_ = nullptr;
    HCURSOR cursor_ = nullptr;
    bool cursorSet_ = false;
    bool modal_ = false;
    int modalResult_ = 0;
};

// A child window on a form. Concrete controls handle the messages that
// their parent form receives for them (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
// WM_CTLCOLOR...).
// Controls of window classes of our own run the one window procedure; for
// the system's controls OnMessage is never called.
class Control : public win::WindowObject {
public:
    Control() = default;
    // A window that outlives its control no longer reaches it.
    virtual ~Control()
    {
        if (window_ && win::ObjectOf(window_) == this) win::Detach(window_);
    }

    HWND Handle() const { return window_; }
    int Id() const { return GetDlgCtrlID(window_); }

    // True when the message was handled; its Result is then returned.
    virtual bool ParentMessage(Message&) { return false; }

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return DefWindowProcW(window_, msg, wParam, lParam);
    }

protected:
    void Attach(HWND window) override { window_ = window; }

    HWND window_ = nullptr;
};

constexpr int modalResultNone = 0;
constexpr int modalResultOk = IDOK;
constexpr int modalResultCancel = IDCANCEL;

}  // namespace ui
