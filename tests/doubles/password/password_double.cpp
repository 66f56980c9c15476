// A stand-in for the system's PASSWORD.CPL (see password_double.h).

#include "tests/doubles/password/password_double.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace password_double;

HINSTANCE module = nullptr;

// Owns one open handle to the control key. Copying is deleted because two owners would close the
// same handle twice.
struct Key {
    HKEY key = nullptr;
    Key()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, controlKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key()
    {
        if (key) RegCloseKey(key);
    }

    // A missing value or one of another type reads as 0, so the counters need no setup: the first
    // call stores Calls as 0 + 1.
    DWORD Read(const wchar_t* name) const
    {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return 0;
        return value;
    }
    void Write(const wchar_t* name, DWORD value)
    {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void WriteQword(const wchar_t* name, std::uint64_t value)
    {
        RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
};

// The timer and a close request both just destroy the window, which ends the loop in Ask. No quit
// message is posted on destruction, since it would stay in the thread's queue and end the saver's
// own loop.
LRESULT CALLBACK AskWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_TIMER:
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT r;
            GetClientRect(window, &r);
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            DrawTextW(dc, L"Kennwort?", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(window, &paint);
            return 0;
        }
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

// Shows the asking window and runs its own message loop, as the system's
// dialog does: every message of the thread is handled meanwhile. Unlike
// that dialog it leaves the parent enabled and active, so that activity
// still reaches the saver window during the check.
void Ask(HWND parent, DWORD holdMs)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AskWindowProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = windowClass;
    // On a second call the class already exists and registering fails; the result is ignored
    // because the window can be created from the class registered before.
    RegisterClassExW(&wc);
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, windowClass, L"Kennwort",
                        WS_POPUP | WS_BORDER, 0, 0, windowWidth, windowHeight, parent, nullptr, module, nullptr);
    if (!window) return;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    // With 0 no timer is set, and the window stays until something else closes it.
    if (holdMs) SetTimer(window, 1, holdMs, nullptr);

    MSG msg;
    while (IsWindow(window)) {
        // No window filter: the saver's messages are dispatched here too, so its handlers can run,
        // and even call VerifyScreenSavePwd again, before this call returns.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program was asked to end: close, and leave the request for its own loop.
            DestroyWindow(window);
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND parent)
{
    {
        Key key;
        key.Write(callsValue, key.Read(callsValue) + 1);
        // Active counts calls that have begun and not yet returned, MaxActive the highest such
        // count. A call nested in another makes both 2; once both have returned, Active is 0 again
        // and MaxActive still 2.
        const DWORD active = key.Read(activeValue) + 1;
        key.Write(activeValue, active);
        key.Write(maxActiveValue, std::max(active, key.Read(maxActiveValue)));
        key.WriteQword(parentValue, reinterpret_cast<std::uintptr_t>(parent));
        // ShowCursor reports the display count only after changing it, so raise it, subtract the
        // 1, then lower it again. A cursor hidden at -1 gives 0 - 1 = -1 and is left at -1.
        const int count = ShowCursor(TRUE) - 1;
        ShowCursor(FALSE);
        key.Write(cursorCountValue, static_cast<DWORD>(count));
    }
    Ask(parent, Key().Read(holdValue));
    Key key;
    // Active is read afresh, as other calls may have written it while the window was shown.
    key.Write(activeValue, key.Read(activeValue) - 1);
    return static_cast<BOOL>(key.Read(answerValue));
}
