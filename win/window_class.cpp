#include "win/window_class.h"

#include "win/error.h"

namespace win {

void RegisterWindowClass(const WindowClass& windowClass)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, windowClass.name, &existing)) return;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = windowClass.style;
    wc.lpfnWndProc = windowClass.proc;
    wc.hInstance = instance;
    wc.hCursor = windowClass.cursor;
    wc.hbrBackground = windowClass.background;
    wc.hIcon = windowClass.icon;
    wc.lpszClassName = windowClass.name;
    if (!RegisterClassExW(&wc)) Raise(Error(L"Fensterklasse konnte nicht registriert werden", L"EOSError"));
}

}  // namespace win
