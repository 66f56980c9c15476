// The input watch: a key, a mouse button or a mouse movement of more than
// 10 pixels (of a 96-dpi screen) from the pointer's start ends the saver,
// after the system's screen-saver password check where the user has enabled
// one.

#include "saver/saver_window.h"

#include "base/error.h"
#include "win/application.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/system_library.h"

namespace saver {

namespace {

constexpr wchar_t desktopKey[] = L"Control Panel\\desktop";
constexpr wchar_t usePasswordValue[] = L"ScreenSaveUsePassword";

using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND);

// The pointer shows over the password dialog and is hidden again after it,
// also when the check ends by an error.
class PointerShown {
public:
    PointerShown() { ShowCursor(TRUE); }
    PointerShown(const PointerShown&) = delete;
    PointerShown& operator=(const PointerShown&) = delete;
    ~PointerShown() { ShowCursor(FALSE); }
};

// Asks the system's password module; true when the saver may end: the
// password was accepted, or there is no module or entry to ask.
bool VerifyPassword()
{
    win::unique_hmodule module = win::LoadSystemLibrary(L"PASSWORD.CPL");
    if (!module) return true;
    auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), "VerifyScreenSavePwd")));
    if (!verify) return true;
    return (verify(GetForegroundWindow()) & 0xFF) != 0;
}

// The desktop settings are only read, so the key is opened for reading
// only: where they are write-protected, a key opened for writing as well
// would not open, and the saver would end without asking for the password.
bool PasswordEnabled()
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(desktopKey)) return false;
    try {
        return registry.ReadBool(usePasswordValue);
    } catch (const base::Error&) {
        return false;
    }
}

}  // namespace

// Activity while an error box is open closes the box, and the activity is
// handled once more after the box's own loop has ended: so the password
// dialog never opens over a box that is going away, nor belongs to it.
void SaverWindow::UserActive(const ui::Message& message)
{
    if (win::Application::Get().CloseErrorBox()) {
        // Reports still waiting are not shown in between: each next box
        // would take the input handed on and close at once.
        reportsHeld_ = true;
        PostMessageW(Handle(), message.Msg, message.WParam, message.LParam);
        return;
    }
    reportsHeld_ = false;
    RequestClose();
}

void SaverWindow::WndProc(ui::Message& message)
{
    win::Application& app = win::Application::Get();
    switch (message.Msg) {
        case WM_CREATE:
            // From now on no error box stands between the user and this
            // window: it owns every box, and the input a box takes comes to
            // it as its own.
            app.SetBoxOwner(Handle(), [window = Handle()](UINT msg, WPARAM wParam, LPARAM lParam) {
                PostMessageW(window, msg, wParam, lParam);
            });
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            UserActive(message);
            break;
        case WM_MOUSEMOVE: {
            POINT cursor;  // a position that cannot be read counts as no movement
            if (slideshow_ && GetCursorPos(&cursor) && slideshow_->MovedBeyondThreshold(cursor.x, cursor.y))
                UserActive(message);
            break;
        }
        case WM_DISPLAYCHANGE:
            // A monitor came, went or changed its size: cover the new desktop.
            OnDisplayChange();
            break;
        case WM_PICTURE_PREPARED:
            if (slideshow_) Apply(slideshow_->PictureAnnounced(message.WParam));
            return;
        case WM_ENDSESSION:
            // The session ends: so does the saver, also where the process is
            // not ended right after (a restart manager closing programs).
            if (message.WParam) EndSaver();
            break;
        case WM_PAINT:
            PaintFromBackBuffer();
            return;
        case WM_ERASEBKGND:
            message.Result = 1;  // the paint covers everything
            return;
        case WM_SYSCOMMAND:
            // Alt+F4 must not end a saver whose password was not asked for; the
            // key itself already went through RequestClose.
            if ((message.WParam & 0xFFF0) == SC_CLOSE || (message.WParam & 0xFFF0) == SC_SCREENSAVE) return;
            break;
    }
    Form::WndProc(message);
}

void SaverWindow::RequestClose()
{
    if (!PasswordEnabled()) {
        EndSaver();
        return;
    }
    if (passwordCheckBusy_) return;
    passwordCheckBusy_ = true;
    revealTimer.SetEnabled(false);

    // Whatever happens during the check, the saver must not stay frozen
    // with its reveal stopped and every later check refused. The reveal
    // goes on unless a picture is still being prepared.
    struct CheckDone {
        SaverWindow& saver;
        ~CheckDone()
        {
            saver.passwordCheckBusy_ = false;
            saver.ResumeReveal();
        }
    } checkDone{*this};

    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(desktopKey) || registry.ReadInteger(usePasswordValue) == 0) {
        EndSaver();
        return;
    }

    {
        PointerShown pointer;
        if (VerifyPassword()) EndSaver();
    }
    if (slideshow_) slideshow_->TakePointerStart();

    // After the dialog, whatever it answered (an ending saver still gets
    // here): the reveal goes on where it stopped (CheckDone), over the
    // screen as it was before the dialog covered it.
    win::WindowDc window(Handle());
    BitBlt(window.get(), 0, 0, backBuffer_.Width(), backBuffer_.Height(), backBuffer_.Dc(), 0, 0, SRCCOPY);
}

}  // namespace saver
