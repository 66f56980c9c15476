// A module named PASSWORD.CPL that lacks VerifyScreenSavePwd: the saver
// finds the file but not the entry it needs. Its one export is a control
// panel entry, as such a module would have.

#include <windows.h>

extern "C" __declspec(dllexport) LONG WINAPI CPlApplet(HWND, UINT, LPARAM, LPARAM)
{
    return 0;
}
