#include "win/window_class.h"

#include "base/error.h"
#include "base/text.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace win {

namespace {

bool PlainBox(std::exception_ptr error) noexcept
{
    try {
        std::wstring text = base::WithFullStop(base::MessageOf(error));
        MessageBoxW(nullptr, text.c_str(), L"", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        MessageBoxW(nullptr, base::outOfMemoryText, L"", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
    return true;
}

// Never null: SetErrorHandler turns a null handler back into PlainBox, so ReportException calls it
// unchecked.
ErrorHandler errorHandler = PlainBox;

bool ReportException(std::exception_ptr error) noexcept
{
    return errorHandler(error);
}

// Our subclass procedure is known by its address; one id suffices.
constexpr UINT_PTR subclassId = 1;

struct ThreadWindowVisit {
    const std::function<bool(HWND)>* visit;
    std::exception_ptr error;
};

BOOL CALLBACK VisitThreadWindow(HWND window, LPARAM param)
{
    auto* state = reinterpret_cast<ThreadWindowVisit*>(param);
    try {
        return (*state->visit)(window) ? TRUE : FALSE;
    } catch (...) {
        // FALSE also means that the visitor chose to stop; only the stored error tells
        // ForEachThreadWindow to rethrow.
        state->error = std::current_exception();
        return FALSE;
    }
}

//--- Failures that the system would ask again ------------------------------------
//
// Some messages the system sends again by itself, whatever the program or
// the user does: a paint wherever a window is uncovered (where a closed box
// stood; after a restore, a display, DPI or theme change), the frame, the
// background, a control's colours and an owner-drawn item at each of their
// paints, and the pointer's questions whenever the window beneath the
// pointer changes (a box that closes over it) as well as at every move. A
// handler of these that fails would show its box again as soon as the box
// has closed, box after box, and the window's buttons would stay out of
// reach. So such a failure is told once for each window, message and
// control; until the handler succeeds again, the call gets the system's
// default answer, and a paint draws the window's background where the
// failed paint drew. A timer is not among them: it ticks again because the
// program keeps it running, whether a box came or not, and its errors while
// a box is open are not shown (Application::HandleException).

bool AskedAgainBySystem(UINT msg)
{
    switch (msg) {
        case WM_PAINT:
        case WM_NCPAINT:
        case WM_ERASEBKGND:
        case WM_PRINTCLIENT:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_DRAWITEM:
        case WM_NCHITTEST:
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            return true;
        default:
            return false;
    }
}

// The control a message is about, where the parent answers for each of
// its controls apart; else nullptr.
HWND SubjectOf(UINT msg, LPARAM lParam)
{
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) return reinterpret_cast<HWND>(lParam);
    if (msg == WM_DRAWITEM) return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    return nullptr;
}

struct ToldFailure {
    HWND window;
    UINT msg;
    HWND subject;
    bool operator==(const ToldFailure&) const = default;
};

// The failures told and not yet followed by a success. A window's
// messages all come on its own thread.
thread_local std::vector<ToldFailure> toldFailures;

void ForgetFailuresOf(HWND window)
{
    std::erase_if(toldFailures, [&](const ToldFailure& f) { return f.window == window || f.subject == window; });
}

// The brush a window's background is drawn with: its class's, else that of
// the window it stands on (a control on its form), else the dialogs' face.
HBRUSH BackgroundBrush(HWND window)
{
    for (HWND w = window; w; w = (GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr) {
        auto brush = static_cast<UINT_PTR>(GetClassLongPtrW(w, GCLP_HBRBACKGROUND));
        // A class may name a system colour, as its index plus one.
        if (brush > COLOR_MENUBAR + 1) return reinterpret_cast<HBRUSH>(brush);
        if (brush != 0) return GetSysColorBrush(static_cast<int>(brush - 1));
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

void FillClient(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, BackgroundBrush(window));
}

using DefaultProc = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// One call of the system into a window of ours, as the boundary meets it:
// what it answers when the handler fails, and whether the failure is told.
class SystemCall {
public:
    SystemCall(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, DefaultProc defaultProc)
        : window_(window),
          msg_(msg),
          wParam_(wParam),
          lParam_(lParam),
          defaultProc_(defaultProc),
          askedAgain_(AskedAgainBySystem(msg))
    {
        // A window that goes takes its failures with it: its handle may
        // come again for a window whose first failure must be told.
        if (msg == WM_NCDESTROY) ForgetFailuresOf(window);
        // What is to be painted, before the handler validates it.
        if (msg == WM_PAINT) {
            painted_.reset(CreateRectRgn(0, 0, 0, 0));
            if (painted_ && GetUpdateRgn(window, Painted(), FALSE) == ERROR) painted_.reset();
        }
    }
    SystemCall(const SystemCall&) = delete;
    SystemCall& operator=(const SystemCall&) = delete;

    // The handler returned `result`: its next failure is told again.
    LRESULT Succeeded(LRESULT result) noexcept
    {
        if (askedAgain_ && !toldFailures.empty()) std::erase(toldFailures, Failure());
        return result;
    }

    // The handler raised `error`: the error is handed to the error handler
    // unless it was told already, and the system gets its answer.
    LRESULT Failed(std::exception_ptr error) noexcept
    {
        if (!askedAgain_) {
            ReportException(error);
            return 0;
        }
        // The answer first, so that the box stands over the window's
        // background, not over a half-drawn picture.
        const LRESULT answer = DefaultAnswer();
        const ToldFailure failure = Failure();
        if (std::find(toldFailures.begin(), toldFailures.end(), failure) != toldFailures.end()) return answer;
        // Where another box was open, the user has not seen it yet: told at
        // the next call.
        if (ReportException(error)) Note(failure);
        return answer;
    }

private:
    HRGN Painted() const { return static_cast<HRGN>(painted_.get()); }
    // Painting into a control's background (WM_PRINTCLIENT, which themed
    // controls ask for at each of their paints) runs the window's own
    // painting: one failure with its paint.
    ToldFailure Failure() const
    {
        return {window_, msg_ == WM_PRINTCLIENT ? WM_PAINT : msg_, SubjectOf(msg_, lParam_)};
    }

    static void Note(const ToldFailure& failure) noexcept
    {
        std::erase_if(toldFailures, [](const ToldFailure& f) { return !IsWindow(f.window); });
        try {
            toldFailures.push_back(failure);
        } catch (...) {
            // Unnoted, it is told again at the next call.
        }
    }

    // The system's default for the message, with the background drawn
    // where the handler was to draw.
    LRESULT DefaultAnswer() noexcept
    {
        switch (msg_) {
            case WM_PAINT:
                if (!painted_) {
                    ValidateRect(window_, nullptr);
                    return 0;
                }
                {
                    WindowDc dc(window_);
                    FillRgn(dc.get(), Painted(), BackgroundBrush(window_));
                }
                ValidateRgn(window_, Painted());
                return 0;
            case WM_ERASEBKGND:
                FillClient(window_, reinterpret_cast<HDC>(wParam_));
                return 1;
            case WM_PRINTCLIENT:
                FillClient(window_, reinterpret_cast<HDC>(wParam_));
                return 0;
            case WM_DRAWITEM: {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam_);
                FillRect(item->hDC, &item->rcItem, BackgroundBrush(window_));
                return TRUE;
            }
            default:
                return defaultProc_(window_, msg_, wParam_, lParam_);
        }
    }

    HWND window_;
    UINT msg_;
    WPARAM wParam_;
    LPARAM lParam_;
    DefaultProc defaultProc_;
    bool askedAgain_;
    unique_gdiobj painted_;  // WM_PAINT: the update region as the call began
};

LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR object)
{
    SystemCall call(window, msg, wParam, lParam, DefSubclassProc);
    try {
        return call.Succeeded(
            reinterpret_cast<SubclassObject*>(object)->HandleSubclassMessage(window, msg, wParam, lParam));
    } catch (...) {
        return call.Failed(std::current_exception());
    }
}

}  // namespace

void SetErrorHandler(ErrorHandler handler)
{
    errorHandler = handler ? handler : PlainBox;
}

WindowObject* ObjectOf(HWND window)
{
    return reinterpret_cast<WindowObject*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Detach(HWND window)
{
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    SystemCall call(window, msg, wParam, lParam, DefWindowProcW);
    try {
        if (msg == WM_NCCREATE) {
            if (auto* object = static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)) {
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
                object->Attach(window);
            }
        }
        WindowObject* object = ObjectOf(window);
        return call.Succeeded(object ? object->OnMessage(msg, wParam, lParam)
                                     : DefWindowProcW(window, msg, wParam, lParam));
    } catch (...) {
        return call.Failed(std::current_exception());
    }
}

void Subclass(HWND window, SubclassObject& object)
{
    // The procedure and id identify the subclass, so a second call for the same window replaces
    // its object.
    if (!SetWindowSubclass(window, SubclassProc, subclassId, reinterpret_cast<DWORD_PTR>(&object)))
        base::Raise(base::Error(L"Steuerelement konnte nicht angepasst werden", L"EOSError"));
}

void RemoveSubclass(HWND window, SubclassObject&)
{
    if (window) RemoveWindowSubclass(window, SubclassProc, subclassId);
}

void ForEachThreadWindow(DWORD threadId, const std::function<bool(HWND)>& visit)
{
    ThreadWindowVisit state{&visit, nullptr};
    EnumThreadWindows(threadId, VisitThreadWindow, reinterpret_cast<LPARAM>(&state));
    if (state.error) std::rethrow_exception(state.error);
}

void RegisterWindowClass(const WindowClass& windowClass)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // The first registration of a name wins: a second Timer returns here, and a different style or
    // cursor under a known name has no effect.
    if (GetClassInfoExW(instance, windowClass.name, &existing)) return;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = windowClass.style;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = windowClass.cursor;
    wc.hbrBackground = windowClass.background;
    wc.hIcon = windowClass.icon;
    wc.lpszClassName = windowClass.name;
    if (!RegisterClassExW(&wc)) base::Raise(base::Error(L"Fensterklasse konnte nicht registriert werden", L"EOSError"));
}

}  // namespace win
