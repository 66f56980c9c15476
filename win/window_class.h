#pragma once
// Our windows and the system's calls into them. Every window of ours runs
// one window procedure, and every window we subclass one subclass
// procedure: each finds the C++ object behind the window and hands it the
// message. These two procedures, and every other callback the system
// makes into the program, are the boundary that no exception crosses: an
// error is handed to the error handler there (the application's error box),
// and the program goes on. Unwinding through the system's frames is
// undefined, and in the 32-bit build it ends the process.
//
// A handler that the system calls again by itself (painting, a control's
// colours, an owner-drawn item, the pointer's questions) and that fails is
// told once: until it succeeds again, the boundary answers for it as the
// system's default would and draws the window's background where a failed
// paint drew, so that no box brings the next one when it closes.

#include "win/handles.h"

#include <windows.h>

#include <exception>
#include <functional>

namespace win {

//--- Errors at the boundary --------------------------------------------------

// What the boundary does with an error it caught: true when the user was
// told, false when the error was dropped (a box for another one was open).
// The application object gives its error box when it is made; until then a
// plain box shows the message.
using ErrorHandler = bool (*)(std::exception_ptr error) noexcept;
void SetErrorHandler(ErrorHandler handler);

//--- Windows and their objects ---------------------------------------------

// A window's C++ object. The window is created with the object as
// lpCreateParams; WM_NCCREATE attaches it, and from then on every message
// of the window goes to OnMessage.
class WindowObject {
public:
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    WindowObject() = default;
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;
    ~WindowObject() = default;

    // The window is the object's from WM_NCCREATE on.
    virtual void Attach(HWND window) = 0;
    friend LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The window procedure of all our window classes.
LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// What CreateWindowEx takes as lpCreateParams for `object`.
inline void* CreateParamOf(WindowObject& object)
{
    return &object;
}

// The object behind a window of ours, or nullptr (not attached, or detached).
WindowObject* ObjectOf(HWND window);
// The window no longer reaches its object (the object is going away).
void Detach(HWND window);

// A window of ours owned by its object. It is detached before it is
// destroyed, so that its last messages (WM_DESTROY, WM_NCDESTROY) do not
// reach an object that is going away.
struct AttachedWindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h)
    {
        Detach(h);
        DestroyWindow(h);
    }
};
using unique_attached_hwnd = UniqueHandle<AttachedWindowTraits>;

// A system control that we subclass: every message goes to
// HandleSubclassMessage first, which passes it on with DefSubclassProc.
class SubclassObject {
public:
    virtual LRESULT HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

protected:
    SubclassObject() = default;
    SubclassObject(const SubclassObject&) = delete;
    SubclassObject& operator=(const SubclassObject&) = delete;
    ~SubclassObject() = default;
};

void Subclass(HWND window, SubclassObject& object);
void RemoveSubclass(HWND window, SubclassObject& object);

// Every top-level window of a thread, handed to `visit` (which returns false
// to stop). An error in `visit` ends the enumeration and is raised again once
// the system's call has returned.
void ForEachThreadWindow(DWORD threadId, const std::function<bool(HWND)>& visit);

//--- Window classes ----------------------------------------------------------

struct WindowClass {
    const wchar_t* name = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

// Registers the class, run by WindowProc, unless it already is; raises when
// the system refuses.
void RegisterWindowClass(const WindowClass& windowClass);

}  // namespace win
