#pragma once
// Registering the window classes of our windows, once per process.

#include <windows.h>

namespace win {

struct WindowClass {
    const wchar_t* name = nullptr;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

// Registers the class unless it already is; raises when the system refuses.
void RegisterWindowClass(const WindowClass& windowClass);

}  // namespace win
