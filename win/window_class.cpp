/*
 * Carries messages from the system to C++ objects and stops exceptions from going back the other
 * way. WindowProc finds its object in the window's user data, SubclassProc in the reference data
 * given to Subclass; both pass a caught error to the shared errorHandler and then answer through
 * AfterFailure. The pointers are not owned, so an object must be detached or unsubclassed before
 * it dies.
 */
#include "win/window_class.h"

#include "base/error.h"
#include "base/text.h"

#include <commctrl.h>

#include <string>

namespace win {

namespace {

// Building the text can itself throw, and leaving a noexcept function would end the process, so
// the fallback shows a fixed text instead.
void PlainBox(std::exception_ptr error) noexcept
{
    try {
        std::wstring text = base::WithFullStop(base::MessageOf(error));
        MessageBoxW(nullptr, text.c_str(), L"", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        MessageBoxW(nullptr, base::outOfMemoryText, L"", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
}

// Never null: SetErrorHandler turns a null handler back into PlainBox, so ReportException calls it
// unchecked.
ErrorHandler errorHandler = PlainBox;

void ReportException(std::exception_ptr error) noexcept
{
    errorHandler(error);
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

// The answer to a message whose handler failed. A failed paint has
// validated its window already (PaintDc); one that never began painting
// must not be asked again and again.
LRESULT AfterFailure(HWND window, UINT msg)
{
    if (msg == WM_PAINT) ValidateRect(window, nullptr);
    return 0;
}

LRESULT CALLBACK SubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR object)
{
    try {
        return reinterpret_cast<SubclassObject*>(object)->HandleSubclassMessage(window, msg, wParam, lParam);
    } catch (...) {
        ReportException(std::current_exception());
        return AfterFailure(window, msg);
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
    try {
        if (msg == WM_NCCREATE) {
            // The cast from void* is right only for a pointer that was a WindowObject* before,
            // which CreateParamOf ensures.
            if (auto* object = static_cast<WindowObject*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams)) {
                SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
                // If Attach throws, AfterFailure returns 0, which for WM_NCCREATE makes
                // CreateWindowExW fail.
                object->Attach(window);
            }
        }
        WindowObject* object = ObjectOf(window);
        // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, and others after
        // Detach; they get the default handling.
        if (!object) return DefWindowProcW(window, msg, wParam, lParam);
        return object->OnMessage(msg, wParam, lParam);
    } catch (...) {
        ReportException(std::current_exception());
        return AfterFailure(window, msg);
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
