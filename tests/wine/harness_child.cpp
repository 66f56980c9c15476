// A stand-in for the screen saver in the checks of the end-to-end helpers:
// it does one thing a saver does, chosen by its first argument.
//
//   exit N       ends with exit code N and makes no window
//   window       shows a top-level window until it is closed
//   flash        creates a window and destroys it at once (before it is
//                shown: it lives for microseconds), then ends with 0
//   messagebox   shows a message box; ends with what MessageBoxW returned
//   mouselog FILE [small]
//                shows a topmost window over the whole screen (or a small
//                one) in front, as the saver does, and writes each
//                WM_MOUSEMOVE it gets to FILE as a line "x,y"
//   cursor       ends with the cursor position as its exit code, x << 16 | y

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

namespace {

const wchar_t kClassName[] = L"HarnessChildWindow";

HANDLE mouseLog = INVALID_HANDLE_VALUE;

void LogMouseMove(LPARAM lp)
{
    char line[32];
    const int length = wsprintfA(line, "%d,%d\n", static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
    DWORD written = 0;
    WriteFile(mouseLog, line, length, &written, nullptr);
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_MOUSEMOVE && mouseLog != INVALID_HANDLE_VALUE) LogMouseMove(lp);
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND CreateChildWindow(HINSTANCE instance, DWORD exStyle = 0, RECT place = {100, 100, 300, 250},
                       DWORD style = WS_POPUP | WS_VISIBLE)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = instance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    return CreateWindowExW(exStyle, kClassName, L"Harness child", style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, nullptr, nullptr, instance, nullptr);
}

int RunMessageLoop()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 100;
    const wchar_t* mode = argv[1];

    if (wcscmp(mode, L"exit") == 0 && argc > 2) return _wtoi(argv[2]);
    if (wcscmp(mode, L"flash") == 0) {
        DestroyWindow(CreateChildWindow(instance, 0, {100, 100, 300, 250}, WS_POPUP));
        return 0;
    }
    if (wcscmp(mode, L"messagebox") == 0)
        return MessageBoxW(nullptr, L"Die Datei wurde nicht gefunden:\nC:\\Bilder\\fehlt.jpg", L"Velanto",
                           MB_OK | MB_ICONERROR);
    if (wcscmp(mode, L"window") == 0) {
        if (!CreateChildWindow(instance)) return 101;
        return RunMessageLoop();
    }
    if (wcscmp(mode, L"mouselog") == 0 && argc > 2) {
        mouseLog = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (mouseLog == INVALID_HANDLE_VALUE) return 103;
        const bool small = argc > 3 && wcscmp(argv[3], L"small") == 0;
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HWND hwnd = CreateChildWindow(instance, WS_EX_TOPMOST, small ? RECT{100, 100, 500, 400} : screen);
        if (!hwnd) return 101;
        SetForegroundWindow(hwnd);
        return RunMessageLoop();
    }
    if (wcscmp(mode, L"cursor") == 0) {
        Sleep(200);  // past the 100 ms after a move in which Wine answers without asking X
        POINT at{};
        GetCursorPos(&at);
        return static_cast<int>(at.x << 16 | at.y);
    }
    return 102;
}
