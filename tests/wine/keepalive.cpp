// Holds the Wine test environment open: Wine ends its desktop process
// (explorer.exe) and services when the last program of a prefix exits, and
// starting them again costs about a second per test program. This program
// owns one hidden window and waits until the wineserver ends it.
//
// Usage: wine_keepalive.exe [READY_FILE] - creates READY_FILE once its window
// exists, i.e. once the desktop process runs.

#include <windows.h>
#include <shellapi.h>

namespace {

const wchar_t kClassName[] = L"VelantoWineKeepAlive";

LRESULT CALLBACK KeepAliveProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool CreateReadyFile(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, "ready\n", 6, &written, nullptr) && written == 6;
    CloseHandle(file);
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = KeepAliveProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc)) return 1;
    // Never shown: a visible window would show up in screen captures.
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"Velanto Wine keep-alive", WS_POPUP, 0, 0, 1, 1, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd) return 2;

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1 && !CreateReadyFile(argv[1])) return 3;
    LocalFree(argv);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
